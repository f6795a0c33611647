// Header rules shared by the request engines.

export type HeaderMap = Record<string, string>;

export class InvalidHeaderError extends Error {
  constructor(name: string) {
    // The value is never quoted: it may hold a secret.
    super(`The header "${name.replace(/[\r\n]/g, " ")}" contains a line break; check the provider's settings`);
    this.name = "InvalidHeaderError";
  }
}

/** Throws `InvalidHeaderError` when a header name or value holds a CR or LF. */
export function assertNoLineBreaks(headers: HeaderMap): void {
  for (const [name, value] of Object.entries(headers)) {
    if (/[\r\n]/.test(name) || /[\r\n]/.test(value)) throw new InvalidHeaderError(name);
  }
}

/** A copy without any header of that name, compared without regard to case. */
export function withoutHeader(headers: HeaderMap, name: string): HeaderMap {
  const lower = name.toLowerCase();
  return Object.fromEntries(Object.entries(headers).filter(([n]) => n.toLowerCase() !== lower));
}

/** A copy with `name` set to `value`, replacing a header of that name in any case. */
export function withHeader(headers: HeaderMap, name: string, value: string): HeaderMap {
  return { ...withoutHeader(headers, name), [name]: value };
}
