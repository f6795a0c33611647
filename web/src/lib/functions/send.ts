// Where a provider request goes: addresses containing "http" are fetched by
// the web view itself, anything else through the core's fetch bridge.
import { bridgeFetch } from "@/lib/core";
import { errorText } from "@/lib/error-text";

export interface ProviderRequestInit {
  method: string;
  headers: Record<string, string>;
  body?: string | Blob | FormData | null;
  signal?: AbortSignal;
}

export function sendProviderRequest(url: string, init: ProviderRequestInit): Promise<Response> {
  if (url.includes("http")) return globalThis.fetch(url, init);
  return bridgeFetch(url, init);
}

/** True for the error an aborted request or read ends with. */
export function isAbortError(err: unknown, signal?: AbortSignal | null): boolean {
  if (signal?.aborted) return true;
  return typeof err === "object" && err !== null && (err as { name?: unknown }).name === "AbortError";
}

/** The message of an error, or "Unknown error". */
export function errorMessage(err: unknown): string {
  return errorText(err, "Unknown error");
}
