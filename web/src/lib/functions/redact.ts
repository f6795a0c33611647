// Error texts leave the request engines only after every configured variable
// value (API keys, project ids, …) has been taken out of them: providers echo
// keys back in error bodies, and transports quote URLs that may carry them.

export const REDACTED = "[redacted]";

/** The spellings under which a value may show up in a text. */
function spellings(value: string): string[] {
  const forms = new Set([value, encodeURIComponent(value), JSON.stringify(value).slice(1, -1)]);
  return [...forms].filter((f) => f !== "");
}

/** `text` with every non-blank value of the given variable maps replaced by "[redacted]". */
export function redactValues(
  text: string,
  ...variableMaps: (Readonly<Record<string, unknown>> | null | undefined)[]
): string {
  const secrets = new Set<string>();
  for (const map of variableMaps) {
    if (!map) continue;
    for (const value of Object.values(map)) {
      if (typeof value !== "string" || value.trim() === "") continue;
      for (const form of spellings(value)) secrets.add(form);
      const trimmed = value.trim();
      if (trimmed !== value) for (const form of spellings(trimmed)) secrets.add(form);
    }
  }
  // Longest first, so a value that contains another is taken out whole.
  let out = text;
  for (const secret of [...secrets].sort((a, b) => b.length - a.length)) out = out.split(secret).join(REDACTED);
  return out;
}
