// Identifiers and shared constants of the conversation code.

/** An answer's timestamp is its question's plus this many milliseconds. */
export const MESSAGE_ID_OFFSET = 1;
/** The delay by which the system-audio assistant gathers its conversation saves. */
export const CONVERSATION_SAVE_DEBOUNCE_MS = 500;
/** How long the conversation pages show a done mark. */
export const DOWNLOAD_SUCCESS_DISPLAY_MS = 1000;
export const CONVERSATION_ID_RANDOM_LENGTH = 9;

function randomPart(): string {
  return Math.random()
    .toString(36)
    .substring(2, 2 + CONVERSATION_ID_RANDOM_LENGTH);
}

const CONVERSATION_ID_PREFIXES: ReadonlyMap<string, string> = new Map([
  ["sysaudio", "sysaudio_conv"],
  ["listen", "listen_conv"],
]);

/** "conv_<ms>_<random>"; "sysaudio_conv_…" for the kind "sysaudio", "listen_conv_…" for "listen". */
export function generateConversationId(kind: string = "chat"): string {
  const prefix = CONVERSATION_ID_PREFIXES.get(kind) ?? "conv";
  return `${prefix}_${Date.now()}_${randomPart()}`;
}

/** "msg_<time>_<role>", with the given time or now. */
export function generateMessageId(role: string, time?: number): string {
  return `msg_${time ?? Date.now()}_${role}`;
}

/** "req_<ms>_<random>": tags one running ask. */
export function generateRequestId(): string {
  return `req_${Date.now()}_${randomPart()}`;
}
