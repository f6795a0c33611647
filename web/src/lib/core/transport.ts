// The one road between the page and the native core.
//
// In the app, the host injects `window.__ombrix` (label) and a WebKit
// script-message handler named "invoke" whose postMessage answers a Promise.
// Calls and answers cross as JSON text: the web view's conversion of script
// objects does not keep the order of their members, JSON text does.
// Unit tests plug a fake in with `setTransport`.

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  /** Sends one command; resolves with its JSON answer or rejects with its error text. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** The label of the window that hosts this page. */
  label(): string;
}

interface WebKitBridge {
  messageHandlers: { invoke: { postMessage(message: string): Promise<unknown> } };
}

declare global {
  interface Window {
    webkit?: WebKitBridge;
    __ombrix?: { label?: string; emit?: (name: string, payload: unknown) => void };
  }
}

function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === "string" ? err : JSON.stringify(err);
}

// The host rejects with the command's error text written as JSON text (a
// string literal), so that a NUL or any other character inside arrives whole.
function rejectionText(err: unknown): string {
  const text = errorText(err);
  try {
    const decoded: unknown = JSON.parse(text);
    if (typeof decoded === "string") return decoded;
  } catch {
    // not ours: WebKit's own failure, passed on as it came
  }
  return text;
}

const webkitTransport: Transport = {
  async invoke(cmd, args) {
    const bridge = window.webkit?.messageHandlers?.invoke;
    if (!bridge) throw "The native core is not available";
    let answer: unknown;
    try {
      answer = await bridge.postMessage(JSON.stringify({ cmd, args }));
    } catch (err) {
      // Keep it a plain string so callers see exactly what the core said.
      throw rejectionText(err);
    }
    if (typeof answer !== "string") throw `The native core answered ${cmd} without JSON text`;
    return JSON.parse(answer);
  },
  label() {
    return window.__ombrix?.label ?? "main";
  },
};

let current: Transport = webkitTransport;

export function setTransport(t: Transport | null): void {
  current = t ?? webkitTransport;
}

export function transport(): Transport {
  return current;
}
