// Turns one speech clip into text with the chosen speech-to-text provider:
// a cloud service reached through its request template, or the core's local
// recogniser. Every failure rejects with a plain message; messages never
// contain a configured variable's value. A cloud service that sends no byte
// for PROVIDER_SILENCE_LIMIT_MS fails the request.
import { JOB_BASED_STT_PROVIDER_IDS, type Provider } from "@/config/providers";
import { parseCurl, type ParsedCurl } from "@/lib/curl";
import type { SelectedProvider } from "./ai-response";
import { providerMessage } from "./error-body";
import { assertNoLineBreaks, withoutHeader, type HeaderMap } from "./headers";
import { fetchLocalWhisper } from "./local-whisper";
import { redactValues } from "./redact";
import { errorMessage, sendProviderRequest } from "./send";
import { providerSilenceMessage, readWatchedText, watchSilence } from "./silence";
import { blobToBase64, deepVariableReplacer, getByPath } from "./template";

export interface TranscriptionRequest {
  provider?: Provider | null;
  selectedProvider?: SelectedProvider | null;
  /** The clip, with its media type (a WAV clip is "audio/wav"). */
  audio?: Blob | null;
}

export const NO_TRANSCRIPTION_FOUND = "No transcription found";

function upperCaseNames(variables: Record<string, string> | undefined): Record<string, string> {
  const values: Record<string, string> = {};
  for (const [name, value] of Object.entries(variables ?? {})) {
    if (typeof value === "string") values[name.toUpperCase()] = value;
  }
  return values;
}

function decodeQueryValue(value: unknown): string {
  if (typeof value !== "string") return "";
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

function withQuery(url: string, params: ParsedCurl["params"], values: Record<string, string>): string {
  if (!params) return url;
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    query.append(name, deepVariableReplacer(decodeQueryValue(value), values));
  }
  return `${url}${url.includes("?") ? "&" : "?"}${query.toString()}`;
}

const comparableName = (name: string) => name.toUpperCase().replace(/[-_]/g, "");

/** The clip as part "file", then the template's text fields (see `fetchSTT`). */
function multipartBody(audio: Blob, fields: readonly string[], headers: HeaderMap): FormData {
  const form = new FormData();
  form.append("file", audio, "audio.wav");
  const headerNames = new Set(Object.keys(headers).map(comparableName));
  for (const field of fields) {
    const eq = field.indexOf("=");
    const name = eq < 0 ? field : field.slice(0, eq);
    const value = eq < 0 ? "" : field.slice(eq + 1);
    if (name.toLowerCase() === "file" || value === "" || headerNames.has(comparableName(name))) continue;
    form.append(name, value);
  }
  return form;
}

/** The transcript in a successful reply's text. Throws "No transcription found". */
function transcriptOf(text: string, responseContentPath: string | undefined): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text.trim();
  }
  // A plain-text transcript that happens to be valid JSON ("42", "true") is text.
  if (typeof parsed !== "object" || parsed === null) return text.trim();
  const path = responseContentPath || "text";
  const value = getByPath(parsed, path.charAt(0).toLowerCase() + path.slice(1));
  const transcript = typeof value === "string" || typeof value === "number" ? String(value).trim() : "";
  if (!transcript) throw new Error(NO_TRANSCRIPTION_FOUND);
  return transcript;
}

function assertTranscribesClips(provider: Provider): void {
  if (provider.isCustom || !JOB_BASED_STT_PROVIDER_IDS.includes(provider.id)) return;
  throw new Error(
    `${provider.name ?? provider.id} only accepts batch transcription jobs and cannot transcribe live clips. ` +
      "Please choose another speech-to-text provider.",
  );
}

/** The transcript of one clip. */
export async function fetchSTT({ provider, selectedProvider, audio }: TranscriptionRequest): Promise<string> {
  if (!provider) throw new Error("Provider not provided");
  if (!selectedProvider) throw new Error("Selected provider not provided");
  if (!audio) throw new Error("Audio file is required");
  if (provider.isLocalWhisper) return fetchLocalWhisper(audio);
  assertTranscribesClips(provider);

  let parsed: ParsedCurl;
  try {
    parsed = parseCurl(provider.curl);
  } catch (err) {
    throw new Error(`Failed to parse curl: ${errorMessage(err)}`);
  }
  if (audio.size === 0) throw new Error("Audio file is empty");

  const variables = selectedProvider.variables;
  const redact = (text: string) => redactValues(text, variables);
  const values = upperCaseNames(variables);
  let headers: HeaderMap = deepVariableReplacer(parsed.header, values);
  assertNoLineBreaks(headers);
  const url = withQuery(deepVariableReplacer(parsed.url, values), parsed.params, values);

  let body: FormData | Blob | string;
  const template = provider.curl;
  if (template.includes("-F ") || template.includes("--form")) {
    body = multipartBody(audio, deepVariableReplacer(parsed.form ?? [], values), headers);
    headers = withoutHeader(headers, "Content-Type");
  } else if (template.includes("--data-binary")) {
    body = audio;
  } else {
    const withAudio = { ...values, AUDIO: await blobToBase64(audio) };
    body = JSON.stringify(deepVariableReplacer(parsed.data === undefined ? {} : parsed.data, withAudio));
  }

  const watch = watchSilence();
  const failure = (err: unknown) =>
    new Error(watch.silent ? providerSilenceMessage(watch.limitMs) : redact(`Network error: ${errorMessage(err)}`));
  let text: string;
  try {
    let response: Response;
    try {
      response = await watch.raceReply(
        sendProviderRequest(url, {
          method: parsed.method,
          headers,
          body: parsed.method.toUpperCase() === "GET" ? undefined : body,
          signal: watch.signal,
        }),
      );
    } catch (err) {
      throw failure(err);
    }
    const ok = response.status >= 200 && response.status <= 299;
    try {
      text = await readWatchedText(response, watch);
    } catch (err) {
      // A failure's status says enough without its body.
      if (ok || watch.silent) throw failure(err);
      text = "";
    }
    if (!ok) {
      if (text) console.warn(`The speech-to-text provider answered ${response.status}:`, redact(text));
      throw new Error(redact(`HTTP ${response.status}: ${providerMessage(text) || response.statusText}`));
    }
  } finally {
    watch.stop();
  }
  return transcriptOf(text, provider.responseContentPath);
}
