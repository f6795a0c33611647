// Reads a provider's request template: a curl command line with {{NAME}}
// placeholders. The text is only taken apart into fields; nothing is executed,
// no file is read ("@" in a value is plain text) and placeholders are kept
// exactly as written, the host part of the URL included.

export interface ParsedCurl {
  /** The request method: the -X value as written, else "POST" with a data option, else "GET". */
  method: string;
  /** True when the template names its method with -X / --request. */
  methodGiven: boolean;
  /** The URL word without its query and fragment. */
  url: string;
  /** Query parameters, values still percent-encoded; present only when the URL has a query. */
  params?: Record<string, string>;
  /** Headers by name; a later header of exactly the same name replaces an earlier one. */
  header: Record<string, string>;
  /** The data option's value: parsed JSON, or an object of "&"/"=" separated items. */
  data?: unknown;
  /** The form fields as written ("name=value"), in template order. */
  form?: string[];
}

export class CurlParseError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CurlParseError";
  }
}

const METHOD_OPTIONS = new Set(["-X", "--request"]);
const HEADER_OPTIONS = new Set(["-H", "--header"]);
const DATA_OPTIONS = new Set(["-d", "--data", "--data-raw", "--data-urlencode", "--data-binary"]);
const FORM_OPTIONS = new Set(["-F", "--form"]);

// curl options outside the grammar that take a value: the value is skipped
// along with the option so that it is not taken for the URL.
const IGNORED_OPTIONS_WITH_VALUE = new Set([
  "-u",
  "--user",
  "-A",
  "--user-agent",
  "-e",
  "--referer",
  "-b",
  "--cookie",
  "-c",
  "--cookie-jar",
  "-o",
  "--output",
  "-m",
  "--max-time",
  "--connect-timeout",
  "-x",
  "--proxy",
  "-U",
  "--proxy-user",
  "-E",
  "--cert",
  "--cert-type",
  "--key",
  "--key-type",
  "--cacert",
  "--capath",
  "-T",
  "--upload-file",
  "-w",
  "--write-out",
  "-r",
  "--range",
  "-C",
  "--continue-at",
  "--retry",
  "--retry-delay",
  "--retry-max-time",
  "--max-redirs",
  "--limit-rate",
  "-y",
  "--speed-time",
  "-Y",
  "--speed-limit",
  "--resolve",
  "--connect-to",
  "--interface",
  "--url",
  "--oauth2-bearer",
  "--aws-sigv4",
  "--json",
  "--form-string",
  "--data-ascii",
  "-K",
  "--config",
  "--stderr",
  "--trace",
  "--trace-ascii",
  "--dns-servers",
  "--local-port",
  "--noproxy",
  "--preproxy",
  "--proto",
  "--proto-redir",
  "--tls-max",
  "--ciphers",
  "--expect100-timeout",
  "--happy-eyeballs-timeout-ms",
  "--keepalive-time",
]);

/**
 * Splits a template into words: double-quoted strings, single-quoted strings
 * or runs of non-blank characters. A backslash before a line feed joins the
 * lines. A quoted word loses its two quotes; backslashes inside stay as written.
 */
export function splitCurlWords(template: string): string[] {
  const text = template.replace(/\\\r?\n/g, " ");
  const words: string[] = [];
  const pattern = /"[^"]*"|'[^']*'|\S+/g;
  for (const match of text.matchAll(pattern)) words.push(unquote(match[0]));
  return words;
}

function unquote(word: string): string {
  const first = word[0];
  if (word.length >= 2 && (first === '"' || first === "'") && word[word.length - 1] === first) {
    return word.slice(1, -1);
  }
  return word;
}

function isOption(word: string): boolean {
  return word.startsWith("-") && word.length > 1;
}

/** Items split at "&", each at "=" into a name and the text up to the next "=". */
function splitPairs(text: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const item of text.split("&")) {
    if (item === "") continue;
    const [name, value = ""] = item.split("=");
    // defineProperty: a name such as "__proto__" stays an ordinary member
    Object.defineProperty(out, name, { value, enumerable: true, writable: true, configurable: true });
  }
  return out;
}

function parseData(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return splitPairs(text);
  }
}

function splitUrl(word: string): Pick<ParsedCurl, "url" | "params"> {
  const hash = word.indexOf("#");
  const noFragment = hash >= 0 ? word.slice(0, hash) : word;
  const q = noFragment.indexOf("?");
  if (q < 0) return { url: noFragment };
  return { url: noFragment.slice(0, q), params: splitPairs(noFragment.slice(q + 1)) };
}

/** Parses a curl template into its request fields. Throws `CurlParseError`. */
export function parseCurl(template: string): ParsedCurl {
  if (typeof template !== "string") throw new CurlParseError("The curl command must be text");
  const words = splitCurlWords(template);
  if (words.length === 0) throw new CurlParseError("The curl command is empty");

  let method: string | undefined;
  let urlWord: string | undefined;
  const header: Record<string, string> = {};
  const dataParts: string[] = [];
  const form: string[] = [];

  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    if (!isOption(word)) {
      urlWord ??= word;
      continue;
    }
    const known =
      METHOD_OPTIONS.has(word) || HEADER_OPTIONS.has(word) || DATA_OPTIONS.has(word) || FORM_OPTIONS.has(word);
    if (!known) {
      if (IGNORED_OPTIONS_WITH_VALUE.has(word)) i++;
      continue;
    }
    if (i + 1 >= words.length) throw new CurlParseError(`Option ${word} needs a value`);
    const value = words[++i];
    if (METHOD_OPTIONS.has(word)) {
      method = value;
    } else if (HEADER_OPTIONS.has(word)) {
      const colon = value.indexOf(":");
      if (colon <= 0) continue;
      const name = value.slice(0, colon).trim();
      if (name) header[name] = value.slice(colon + 1).trim();
    } else if (DATA_OPTIONS.has(word)) {
      dataParts.push(value);
    } else {
      form.push(value);
    }
  }

  if (urlWord === undefined) throw new CurlParseError("The curl command has no URL");
  const parsed: ParsedCurl = {
    method: method ?? (dataParts.length > 0 ? "POST" : "GET"),
    methodGiven: method !== undefined,
    ...splitUrl(urlWord),
    header,
  };
  if (dataParts.length > 0) parsed.data = parseData(dataParts.join("&"));
  if (form.length > 0) parsed.form = form;
  return parsed;
}
