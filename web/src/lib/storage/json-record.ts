// Whole-record JSON storage for the settings stores: a read gives the
// defaults when nothing is stored and logs and gives them when the text or the
// storage cannot be read; a write stores the whole record and logs a failure.

export function readJsonRecord<T>(
  key: string,
  defaults: T,
  fromStored: (stored: Record<string, unknown>) => T,
  failureText: string,
): T {
  try {
    const text = localStorage.getItem(key);
    if (text === null) return defaults;
    const parsed: unknown = JSON.parse(text);
    if (!isPlainObject(parsed)) throw new Error(`stored value of ${key} is not an object`);
    return fromStored(parsed);
  } catch (err) {
    console.error(failureText, err);
    return defaults;
  }
}

export function writeJsonRecord(key: string, record: unknown, failureText: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(record));
  } catch (err) {
    console.error(failureText, err);
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
