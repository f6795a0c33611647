// Filling request templates and reading answers back.
//
// Placeholders are filled in ONE pass over the template's own strings: a value
// that is inserted is never scanned again, so text that happens to contain
// "{{API_KEY}}" (a question, a transcript, a system prompt, an answer in the
// history) stays literal and can never turn into a configured secret. Bodies
// are filled as parsed JSON values and serialised afterwards, never spliced as
// text.

/** Program-filled placeholders; every other name is a variable the user configures. */
export const RESERVED_PLACEHOLDERS: readonly string[] = ["SYSTEM_PROMPT", "TEXT", "IMAGE", "AUDIO"];

/** A placeholder as defined for templates: upper-case letters and underscores in double braces. */
const TEMPLATE_PLACEHOLDER = /\{\{([A-Z_]*)\}\}/g;
/** What the filler replaces: any double-braced name that has an entry. */
const ANY_PLACEHOLDER = /\{\{([^{}]*)\}\}/g;

export interface TemplateVariable {
  /** The name in lower case. */
  key: string;
  /** The name as written. */
  value: string;
}

export type PlaceholderValues = Readonly<Record<string, string>>;

export interface ChatMessage {
  role: string;
  content: unknown;
}

/** The variables of a template, each name once in order of first use. */
export function extractVariables(template: unknown, includeReserved = false): TemplateVariable[] {
  if (typeof template !== "string") return [];
  const names: string[] = [];
  for (const match of template.matchAll(TEMPLATE_PLACEHOLDER)) {
    const name = match[1];
    if (name && !names.includes(name)) names.push(name);
  }
  return names
    .filter((name) => includeReserved || !RESERVED_PLACEHOLDERS.includes(name))
    .map((name) => ({ key: name.toLowerCase(), value: name }));
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function fillText(text: string, values: PlaceholderValues): string {
  return text.replace(ANY_PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(values, name) && typeof values[name] === "string" ? values[name] : whole,
  );
}

/**
 * `value` with every placeholder that has an entry in `values` replaced, in
 * every string of it (object keys stay as they are). Values are inserted
 * verbatim ("$$" stays "$$") and in a single pass: an inserted value is not
 * itself searched for placeholders.
 */
export function deepVariableReplacer<T>(value: T, values: PlaceholderValues): T {
  if (typeof value === "string") return fillText(value, values) as T;
  if (Array.isArray(value)) return value.map((v) => deepVariableReplacer(v, values)) as T;
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = deepVariableReplacer(v, values);
    return out as T;
  }
  return value;
}

const jsonContains = (value: unknown, marker: string): boolean => (JSON.stringify(value) ?? "").includes(marker);

/**
 * The filled user message: "{{TEXT}}" becomes the question and, in every list,
 * the first element holding "{{IMAGE}}" becomes one copy per image (none when
 * there are no images). `values` (provider variables, the system prompt) are
 * filled in the same single pass; the question and images are never searched.
 */
export function processUserMessageTemplate(
  template: unknown,
  question: string | null | undefined,
  images: readonly string[] = [],
  values: PlaceholderValues = {},
): unknown {
  const withText = { ...values, TEXT: question ?? "" };
  const walk = (node: unknown): unknown => {
    if (typeof node === "string") return fillText(node, withText);
    if (Array.isArray(node)) {
      const slot = node.findIndex((el) => jsonContains(el, "{{IMAGE}}"));
      if (slot < 0) return node.map(walk);
      const copies = images.map((image) => deepVariableReplacer(node[slot], { ...withText, IMAGE: image }));
      return [...node.slice(0, slot).map(walk), ...copies, ...node.slice(slot + 1).map(walk)];
    }
    if (isPlainObject(node)) {
      const out: Record<string, unknown> = {};
      for (const [k, v] of Object.entries(node)) out[k] = walk(v);
      return out;
    }
    return node;
  };
  return walk(template);
}

/**
 * The message list to send: the template messages before the one holding
 * "{{TEXT}}", the history, that message filled with the question and images,
 * then the template messages after it. Without such a message: the history
 * and one plain user message (the images are not sent).
 */
export function buildDynamicMessages(
  templateMessages: readonly unknown[],
  history: readonly ChatMessage[],
  question: string,
  images: readonly string[] = [],
  values: PlaceholderValues = {},
): unknown[] {
  const at = templateMessages.findIndex((m) => jsonContains(m, "{{TEXT}}"));
  if (at < 0) return [...history, { role: "user", content: question }];
  const fill = (m: unknown) => deepVariableReplacer(m, values);
  return [
    ...templateMessages.slice(0, at).map(fill),
    ...history,
    processUserMessageTemplate(templateMessages[at], question, images, values),
    ...templateMessages.slice(at + 1).map(fill),
  ];
}

/** The steps of the paths read so far: a streamed answer reads the same few paths in every event. */
const pathSteps = new Map<string, readonly string[]>();
const MAX_PATHS_KEPT = 64;

function stepsOf(path: string): readonly string[] {
  let steps = pathSteps.get(path);
  if (steps === undefined) {
    steps = path.replace(/\[/g, ".").replace(/\]/g, "").split(".").filter(Boolean);
    if (pathSteps.size >= MAX_PATHS_KEPT) pathSteps.clear();
    pathSteps.set(path, steps);
  }
  return steps;
}

/** The value at a path such as "choices[0].message.content"; undefined when a step is missing. */
export function getByPath(source: unknown, path: string): unknown {
  if (!path) return source;
  const steps = stepsOf(path);
  let current: unknown = source;
  for (const step of steps) {
    if (typeof current !== "object" || current === null) return undefined;
    current = (current as Record<string, unknown>)[step];
  }
  return current;
}

/** The text carried by one server-sent event, or null. */
export function getStreamingContent(event: unknown, responseContentPath: string): string | null {
  const deltaPaths = [
    responseContentPath ? responseContentPath.replace(".message.", ".delta.") : "",
    "choices[0].delta.content",
  ];
  // A piece present but empty carries no text: some services (Perplexity)
  // send the whole answer so far beside it, which must not be added again.
  if (deltaPaths.some((path) => path && getByPath(event, path) === "")) return null;
  const candidates = [
    ...deltaPaths,
    "candidates[0].content.parts[0].text",
    "delta.text",
    "delta.message.content.text",
    "text",
    responseContentPath,
  ];
  const tried = new Set<string>();
  for (const path of candidates) {
    if (!path || tried.has(path)) continue;
    tried.add(path);
    const value = getByPath(event, path);
    if (typeof value === "string" && value !== "") return value;
  }
  return null;
}

/** The blob's bytes as standard Base64, without a data URL prefix. */
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const comma = url.indexOf(",");
      resolve(comma >= 0 ? url.slice(comma + 1) : "");
    };
    reader.onerror = () => reject(reader.error ?? new Error("Failed to read the audio data"));
    reader.readAsDataURL(blob);
  });
}
