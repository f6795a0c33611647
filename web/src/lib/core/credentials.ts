// The system credential store (Secret Service). Values never leave these calls
// except to their caller.
import { invoke } from "./invoke";

/** Saves (or replaces) the item `name`. */
export function saveItem(name: string, value: string): Promise<void> {
  return invoke<void>("plugin:credentials|save", { name, value });
}

/** The stored value, or null when there is no such item. Rejects when the store cannot be read. */
export function getItem(name: string): Promise<string | null> {
  return invoke<string | null>("plugin:credentials|get", { name });
}

/** Removes the item `name`; removing a missing item succeeds. */
export function removeItem(name: string): Promise<void> {
  return invoke<void>("plugin:credentials|remove", { name });
}
