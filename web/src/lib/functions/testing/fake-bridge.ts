// Test helper: a fake core that answers the fetch bridge's operations.
import type { Provider } from "@/config/providers";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";

/** A streaming provider whose address has no http scheme: its requests go through the core's fetch bridge. */
export const bridgeProvider = (id: string): Provider => ({
  id,
  curl: `curl ombrix-local/v1/chat -d '{"messages": [{"role": "user", "content": "{{TEXT}}"}]}'`,
  responseContentPath: "choices[0].message.content",
  streaming: true,
});

export interface BridgeRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  connectTimeout: number | null;
  /** The request body as text, or null. */
  body: string | null;
}

export interface BridgeReply {
  status: number;
  statusText?: string;
  headers?: [string, string][];
  /** Body pieces, each delivered by one read. */
  chunks?: string[];
}

export interface FakeBridge {
  core: FakeCore;
  requests: BridgeRequest[];
  cancelled: number[];
}

const toBase64 = (text: string) => {
  const bytes = new TextEncoder().encode(text);
  let bin = "";
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
};

const fromBase64 = (b64: string) => {
  const bin = atob(b64);
  return new TextDecoder().decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
};

/** Installs a fake core whose fetch bridge answers with `reply` (which may never settle). */
export function installFakeBridge(reply: (req: BridgeRequest) => BridgeReply | Promise<BridgeReply>): FakeBridge {
  const core = installFakeCore("dashboard");
  const bridge: FakeBridge = { core, requests: [], cancelled: [] };
  const pending = new Map<number, BridgeRequest>();
  const bodies = new Map<number, string[]>();
  let nextRid = 1;
  core.handle("plugin:http|fetch", (args) => {
    const config = args.clientConfig as {
      method: string;
      url: string;
      headers: [string, string][];
      data: string | null;
      connectTimeout: number | null;
    };
    const req: BridgeRequest = {
      method: config.method,
      url: config.url,
      headers: Object.fromEntries(config.headers),
      connectTimeout: config.connectTimeout,
      body: config.data === null ? null : fromBase64(config.data),
    };
    bridge.requests.push(req);
    const rid = nextRid++;
    pending.set(rid, req);
    return rid;
  });
  core.handle("plugin:http|fetch_send", async (args) => {
    const rid = args.rid as number;
    const answer = await reply(pending.get(rid)!);
    bodies.set(rid, [...(answer.chunks ?? [])]);
    return {
      status: answer.status,
      statusText: answer.statusText ?? "",
      url: pending.get(rid)!.url,
      headers: answer.headers ?? [],
    };
  });
  core.handle("plugin:http|fetch_read_body", (args) => {
    const rest = bodies.get(args.rid as number) ?? [];
    const next = rest.shift();
    return { data: next === undefined ? "" : toBase64(next), done: rest.length === 0 };
  });
  core.handle("plugin:http|fetch_cancel", (args) => {
    bridge.cancelled.push(args.rid as number);
    return null;
  });
  return bridge;
}

/** Runs `test` with a fake bridge answering with `reply` installed (installFakeBridge), and uninstalls it after. */
export async function withFakeBridge(
  reply: (req: BridgeRequest) => BridgeReply | Promise<BridgeReply>,
  test: (bridge: FakeBridge) => Promise<void>,
): Promise<void> {
  const bridge = installFakeBridge(reply);
  try {
    await test(bridge);
  } finally {
    bridge.core.uninstall();
  }
}
