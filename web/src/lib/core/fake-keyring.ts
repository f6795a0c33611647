// A stand-in system credential store for unit tests: it holds items under
// their exact names and answers only for those, as the Secret Service does,
// so a read of the wrong item finds nothing here either.
import type { FakeCore } from "./fake";

/**
 * Answers the core's credential commands on `fake` from `items` (item name to
 * stored text). Answers the map, which tests may change or inspect.
 */
export function installFakeKeyring(fake: FakeCore, items: Record<string, string> = {}): Map<string, string> {
  const store = new Map(Object.entries(items));
  fake.handle("plugin:credentials|get", ({ name }) => store.get(String(name)) ?? null);
  fake.handle("plugin:credentials|save", ({ name, value }) => {
    store.set(String(name), String(value));
    return null;
  });
  fake.handle("plugin:credentials|remove", ({ name }) => {
    store.delete(String(name));
    return null;
  });
  return store;
}
