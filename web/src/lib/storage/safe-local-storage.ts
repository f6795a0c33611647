// Local storage that never throws: a blocked or full storage reads as empty
// and drops writes.

export const safeLocalStorage = {
  /** The stored text, or null when the key is absent or storage cannot be read. */
  getItem(key: string): string | null {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  setItem(key: string, value: string): void {
    try {
      localStorage.setItem(key, value);
    } catch {
      // ignored: callers that must know use localStorage directly
    }
  },
  removeItem(key: string): void {
    try {
      localStorage.removeItem(key);
    } catch {
      // ignored
    }
  },
};
