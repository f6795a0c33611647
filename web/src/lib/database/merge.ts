// Two windows may continue the same conversation; each save keeps what the other saved.
import type { ChatMessage } from "./types";

/**
 * Every message of `stored` and of `ours`, each id once (ours wins for an id
 * both have), ordered by time; messages of the same time keep the order they
 * had in their list, stored ones first.
 */
export function unionById(stored: readonly ChatMessage[], ours: readonly ChatMessage[]): ChatMessage[] {
  const oursById = new Map(ours.map((m) => [m.id, m]));
  const merged = [...stored.filter((m) => !oursById.has(m.id)), ...ours];
  return merged
    .map((m, i) => ({ m, i }))
    .sort((a, b) => a.m.timestamp - b.m.timestamp || a.i - b.i)
    .map(({ m }) => m);
}
