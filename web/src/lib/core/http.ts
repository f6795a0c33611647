// `fetch` through the core's HTTP bridge (not subject to the page's CORS rules).
import { invoke } from "./invoke";

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

interface BodyChunk {
  data: string; // standard Base64
  done: boolean;
}

export interface BridgeFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: string | Uint8Array | ArrayBuffer | Blob | FormData | URLSearchParams | null;
  signal?: AbortSignal | null;
  /** Gives up when the connection is not made within this many milliseconds (the connect phase only; use `signal` for an overall limit). */
  connectTimeout?: number;
}

function toBase64(bytes: Uint8Array): string {
  let s = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) s += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(s);
}

function fromBase64(b64: string): Uint8Array {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

async function bodyBytes(init: BridgeFetchInit, headers: Headers): Promise<Uint8Array | null> {
  const body = init.body;
  if (body == null) return null;
  if (typeof body === "string") return new TextEncoder().encode(body);
  if (body instanceof Uint8Array) return body;
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  // Let the platform encode the rest (multipart boundaries, form encoding).
  const req = new Request("http://localhost/", { method: "POST", body });
  const ct = req.headers.get("content-type");
  if (ct && !headers.has("content-type")) headers.set("content-type", ct);
  return new Uint8Array(await req.arrayBuffer());
}

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

export async function fetch(input: string | URL, init: BridgeFetchInit = {}): Promise<Response> {
  const signal = init.signal ?? null;
  if (signal?.aborted) throw abortError();
  const headers = new Headers(init.headers ?? {});
  const data = await bodyBytes(init, headers);
  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: (init.method ?? "GET").toUpperCase(),
      url: String(input),
      headers: [...headers.entries()],
      data: data ? toBase64(data) : null,
      connectTimeout: init.connectTimeout ?? null,
    },
  });
  const cancel = () => {
    invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  };
  if (signal?.aborted) {
    cancel();
    throw abortError();
  }
  signal?.addEventListener("abort", cancel, { once: true });

  let answer: SendAnswer;
  try {
    answer = await invoke<SendAnswer>("plugin:http|fetch_send", { rid });
  } catch (err) {
    signal?.removeEventListener("abort", cancel);
    if (signal?.aborted) throw abortError();
    throw new TypeError(String(err));
  }

  const nullBody = [101, 103, 204, 205, 304].includes(answer.status);
  if (nullBody) {
    // Nothing will read this request's body: let the core drop it now.
    signal?.removeEventListener("abort", cancel);
    cancel();
  }
  const stream = nullBody
    ? null
    : new ReadableStream<Uint8Array>({
        async pull(controller) {
          try {
            const chunk = await invoke<BodyChunk>("plugin:http|fetch_read_body", { rid });
            if (chunk.data) controller.enqueue(fromBase64(chunk.data));
            if (chunk.done) {
              signal?.removeEventListener("abort", cancel);
              controller.close();
            }
          } catch (err) {
            signal?.removeEventListener("abort", cancel);
            controller.error(signal?.aborted ? abortError() : new TypeError(String(err)));
          }
        },
        cancel() {
          signal?.removeEventListener("abort", cancel);
          cancel();
        },
      });
  const response = new Response(stream, {
    status: answer.status,
    statusText: answer.statusText,
    headers: answer.headers,
  });
  Object.defineProperty(response, "url", { value: answer.url });
  return response;
}
