// Turns one question into a streamed answer from the chosen AI provider.
//
// `fetchAIResponse` is an async generator of answer pieces; the caller joins
// them. How it ends:
// - normally (possibly with no piece at all), also when `signal` aborts;
// - failures before anything was sent: it throws an `AIResponseError` with
//   phase "before-send" and a message starting "Error in fetchAIResponse: ";
// - failures after the request was sent ("API request failed: …", "Network
//   error during API request: …", …): the text is yielded as the LAST piece,
//   so a caller that only shows pieces shows it, and then an `AIResponseError`
//   with phase "after-send" and the same message is thrown. Callers catch it
//   to mark the answer as failed and must not save it as the assistant's reply.
//   A status outside 2xx fails with the status and the provider's own
//   message (the raw body goes to the log only). A provider that sends no
//   byte for PROVIDER_SILENCE_LIMIT_MS (before the reply's head or between
//   two pieces) fails with "The provider sent nothing for 60 s".
//   A streamed event carrying an `error` member fails the stream with that
//   error's message; a stream whose format marks its end (a `finish_reason`
//   or "[DONE]" after OpenAI-style chunks, "message_stop" after Anthropic's
//   "message_start", "message-end" after Cohere's "message-start") and that
//   ends without the mark fails as cut off; an HTML page in place of the
//   event stream fails too, and so does a stream whose events were all
//   unreadable (not JSON). Pieces already given stand.
// Error texts never contain a configured variable's value.
import type { Provider } from "@/config/providers";
import { parseCurl } from "@/lib/curl";
import { assertNoLineBreaks, withHeader } from "./headers";
import { redactValues } from "./redact";
import { errorMessage, isAbortError, sendProviderRequest } from "./send";
import { htmlText, statusWithMessage } from "./error-body";
import { readSseBatches } from "./sse";
import { providerSilenceMessage, readWatchedText, watchSilence } from "./silence";
import { buildEnhancedSystemPrompt } from "./system-prompt";
import {
  buildDynamicMessages,
  deepVariableReplacer,
  extractVariables,
  getByPath,
  getStreamingContent,
  type ChatMessage,
} from "./template";

export interface SelectedProvider {
  /** The provider id; "" for none. */
  provider: string;
  /** Variable name (as written in the template) to value. */
  variables: Record<string, string>;
}

export interface AIRequest {
  provider?: Provider | null;
  selectedProvider?: SelectedProvider | null;
  /** Used instead of the pair above when images are attached. */
  imageProvider?: Provider | null;
  selectedImageProvider?: SelectedProvider | null;
  systemPrompt?: string | null;
  history?: readonly ChatMessage[];
  userMessage: string;
  /** Bare standard Base64 images, in attachment order. */
  imagesBase64?: readonly string[];
  signal?: AbortSignal;
}

export type AIResponseErrorPhase = "before-send" | "after-send";

export class AIResponseError extends Error {
  /** "after-send": the message was already yielded as the last piece of the answer. */
  readonly phase: AIResponseErrorPhase;
  constructor(message: string, phase: AIResponseErrorPhase) {
    super(message);
    this.name = "AIResponseError";
    this.phase = phase;
  }
}

export function isAIResponseError(err: unknown): err is AIResponseError {
  return err instanceof AIResponseError;
}

const MESSAGE_KEYS = ["messages", "contents", "conversation", "history"];

interface BuiltRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
  streaming: boolean;
  responseContentPath: string;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Variable names in upper case plus SYSTEM_PROMPT; TEXT and IMAGE are only filled in the user message. */
function placeholderValues(variables: Record<string, string>, systemPrompt: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const [name, value] of Object.entries(variables ?? {})) {
    if (typeof value === "string") values[name.toUpperCase()] = value;
  }
  delete values.TEXT;
  delete values.IMAGE;
  values.SYSTEM_PROMPT = systemPrompt;
  return values;
}

function buildRequest(
  provider: Provider | null | undefined,
  selection: SelectedProvider | null | undefined,
  request: AIRequest,
  images: readonly string[],
): BuiltRequest {
  const systemPrompt = buildEnhancedSystemPrompt(request.systemPrompt);
  if (!provider) throw new Error("Provider not provided");
  if (!selection) throw new Error("Selected provider not provided");

  let parsed;
  try {
    parsed = parseCurl(provider.curl);
  } catch (err) {
    throw new Error(`Failed to parse curl: ${errorMessage(err)}`);
  }
  const variables = selection.variables ?? {};
  for (const { value: name } of extractVariables(provider.curl)) {
    const value = variables[name];
    if (typeof value !== "string" || value.trim() === "") {
      throw new Error(`Missing required variable: ${name}. Please configure it in settings.`);
    }
  }
  if (!request.userMessage) throw new Error("User message is required");

  const values = placeholderValues(variables, systemPrompt);
  const template = parsed.data === undefined ? {} : parsed.data;
  // Provider variables and the system prompt go into the template's own
  // strings; history, question and images are inserted without being searched.
  const body = deepVariableReplacer(template, values);
  if (isPlainObject(template) && isPlainObject(body)) {
    const key = Object.keys(template).find((k) => MESSAGE_KEYS.includes(k));
    const list = key === undefined ? undefined : template[key];
    if (key !== undefined && Array.isArray(list)) {
      body[key] = buildDynamicMessages(list, request.history ?? [], request.userMessage, images, values);
    }
  }
  if (provider.streaming && isPlainObject(body)) {
    const streamKey = Object.keys(body).find((k) => k.toLowerCase() === "stream");
    body[streamKey ?? "stream"] = true;
  }

  const headers = withHeader(deepVariableReplacer(parsed.header, values), "Content-Type", "application/json");
  assertNoLineBreaks(headers);
  return {
    url: deepVariableReplacer(parsed.url, values),
    method: parsed.method,
    headers,
    body: parsed.method.toUpperCase() === "GET" ? undefined : JSON.stringify(body),
    streaming: provider.streaming,
    responseContentPath: provider.responseContentPath,
  };
}

/** "host:port" of an address, for messages about a connection. */
function hostOf(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}

/** The message of an `error` member that OpenAI-compatible servers send inside a 200 stream, or null. */
function streamedErrorMessage(event: unknown): string | null {
  if (!isPlainObject(event) || !("error" in event) || event.error == null || event.error === false) return null;
  const error = event.error;
  if (typeof error === "string") return error || "The provider reported an error";
  if (isPlainObject(error)) {
    if (typeof error.message === "string" && error.message) return error.message;
    return JSON.stringify(error);
  }
  return String(error);
}

/**
 * Stream formats that mark their end: OpenAI-style chunks with a choice
 * carrying a `finish_reason` or with "[DONE]" (some services send only one
 * of the two), Anthropic's events with "message_stop" after "message_start",
 * Cohere's with "message-end" after "message-start". Tracks what the stream showed.
 */
interface EndMarker {
  expected: "openai" | "message_stop" | "message-end" | null;
  seenStop: boolean;
}

function hasFinishReason(event: Record<string, unknown>): boolean {
  const { choices } = event;
  if (!Array.isArray(choices)) return false;
  return choices.some((c) => isPlainObject(c) && typeof c.finish_reason === "string" && c.finish_reason !== "");
}

function noteEvent(marker: EndMarker, event: unknown): void {
  if (!isPlainObject(event)) return;
  if (typeof event.object === "string" && event.object.startsWith("chat.completion")) marker.expected ??= "openai";
  if (event.type === "message_start") marker.expected ??= "message_stop";
  if (event.type === "message-start") marker.expected ??= "message-end";
  if (marker.expected === "openai" && hasFinishReason(event)) marker.seenStop = true;
  if (marker.expected === "message_stop" && event.type === "message_stop") marker.seenStop = true;
  if (marker.expected === "message-end" && event.type === "message-end") marker.seenStop = true;
}

/** Whether a stream that ended without an error ended where its format says it is complete. */
function streamEnded(marker: EndMarker, sawDone: boolean): boolean {
  if (marker.expected === null) return true;
  if (marker.expected === "openai") return sawDone || marker.seenStop;
  return marker.seenStop;
}

const CUT_OFF = "The answer was cut off: the connection ended before the provider finished";

const unreadableStream = (lines: number) =>
  `The provider's answer could not be read: ${lines === 1 ? "its event was" : `its ${lines} events were`} not JSON`;

function valueAsText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

/** The streamed answer to one question; see the top of this file for how it ends. */
export async function* fetchAIResponse(request: AIRequest): AsyncGenerator<string, void, undefined> {
  const { signal } = request;
  if (signal?.aborted) return;

  const images = request.imagesBase64 ?? [];
  let provider = request.provider;
  let selection = request.selectedProvider;
  if (images.length > 0 && request.imageProvider && request.selectedImageProvider?.provider) {
    provider = request.imageProvider;
    selection = request.selectedImageProvider;
  }
  const redact = (text: string) =>
    redactValues(
      text,
      selection?.variables,
      request.selectedProvider?.variables,
      request.selectedImageProvider?.variables,
    );

  let built: BuiltRequest;
  try {
    built = buildRequest(provider, selection, request, images);
  } catch (err) {
    throw new AIResponseError(redact(`Error in fetchAIResponse: ${errorMessage(err)}`), "before-send");
  }

  const watch = watchSilence(signal);
  /** The failure an error ends with, or null when the caller aborted (the answer then ends quietly). */
  const failureOf = (err: unknown, describe: (err: unknown) => string): string | null => {
    if (watch.silent) return providerSilenceMessage(watch.limitMs);
    if (isAbortError(err, signal)) return null;
    return describe(err);
  };
  let failure: string | null = null;
  let response: Response | undefined;
  try {
    try {
      response = await watch.raceReply(
        sendProviderRequest(built.url, {
          method: built.method,
          headers: built.headers,
          body: built.body,
          signal: watch.signal,
        }),
      );
    } catch (err) {
      failure = failureOf(
        err,
        (e) => `Network error during API request: could not reach ${hostOf(built.url)} (${errorMessage(e)})`,
      );
      if (failure === null) return;
    }

    if (response && failure === null) {
      if (response.status < 200 || response.status > 299) {
        let text = "";
        try {
          text = await readWatchedText(response, watch);
        } catch (err) {
          // The status alone still says what went wrong.
          if (failureOf(err, () => "") === null) return;
        }
        if (watch.silent) failure = providerSilenceMessage(watch.limitMs);
        else {
          if (text) console.warn(`The provider at ${hostOf(built.url)} answered ${response.status}:`, redact(text));
          failure = `API request failed: ${statusWithMessage(response.status, response.statusText, text)}`;
        }
      } else if (!built.streaming) {
        let answer: string | undefined;
        try {
          answer = valueAsText(
            getByPath(JSON.parse(await readWatchedText(response, watch)), built.responseContentPath),
          );
        } catch (err) {
          failure = failureOf(err, (e) => `Failed to parse non-streaming response: ${errorMessage(e)}`);
          if (failure === null) return;
        }
        if (answer !== undefined) {
          yield answer;
          return;
        }
      } else if (!response.body) {
        failure = "Streaming not supported or response body missing";
      } else if ((response.headers.get("content-type") ?? "").toLowerCase().includes("text/html")) {
        let page = "";
        try {
          page = await readWatchedText(response, watch);
        } catch (err) {
          if (failureOf(err, () => "") === null) return;
        }
        const snippet = htmlText(page);
        failure = watch.silent
          ? providerSilenceMessage(watch.limitMs)
          : `The provider at ${hostOf(built.url)} answered with a web page instead of an event stream${snippet ? `: ${snippet}` : ""}`;
      } else {
        const seen = { done: false };
        const marker: EndMarker = { expected: null, seenStop: false };
        let gaveText = false;
        let unreadable = 0;
        try {
          for await (const batch of readSseBatches(watch.watchBody(response.body), watch.signal, seen)) {
            // The texts of the events that arrived together go on as one piece.
            let piece = "";
            for (const payload of batch) {
              let event: unknown;
              try {
                event = JSON.parse(payload);
              } catch {
                unreadable++;
                continue;
              }
              const streamedError = streamedErrorMessage(event);
              if (streamedError !== null) {
                failure = streamedError;
                break;
              }
              noteEvent(marker, event);
              const text = getStreamingContent(event, built.responseContentPath);
              if (text) piece += text;
            }
            if (piece) {
              gaveText = true;
              yield piece;
            }
            if (failure !== null) break;
          }
          if (failure === null && watch.signal.aborted) {
            failure = failureOf(null, () => CUT_OFF);
            if (failure === null) return;
          }
          // Lines that are not JSON are skipped; a stream made only of such lines
          // would otherwise end as an empty answer without a word of why.
          if (failure === null && !gaveText && unreadable > 0) failure = unreadableStream(unreadable);
          if (failure === null) {
            if (streamEnded(marker, seen.done)) return;
            failure = CUT_OFF;
          }
        } catch (err) {
          failure = failureOf(err, (e) => `Error reading stream: ${errorMessage(e)}`);
          if (failure === null) return;
        }
      }
    }
  } finally {
    watch.stop();
  }

  if (failure === null) return;
  const text = redact(failure);
  yield text;
  throw new AIResponseError(text, "after-send");
}
