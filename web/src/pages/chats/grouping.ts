// Conversations grouped by the local day of their last update.
import dayjs from "dayjs";
import type { Conversation } from "@/lib/database";

export interface DayGroup {
  /** "ddd, MMM D" */
  label: string;
  conversations: Conversation[];
}

export const DAY_PATTERN = "ddd, MMM D";
export const TIME_PATTERN = "hh:mm A";

export function titleMatches(conversation: Conversation, search: string): boolean {
  return conversation.title.toLowerCase().includes(search.toLowerCase());
}

/** Days newest first, the loaded order kept inside a day; only matching conversations and the days that hold one. */
export function groupByDay(conversations: Conversation[], search: string): DayGroup[] {
  const days = new Map<string, { start: number; group: DayGroup }>();
  for (const c of conversations) {
    const day = dayjs(c.updatedAt).startOf("day");
    const key = day.format("YYYY-MM-DD");
    let entry = days.get(key);
    if (!entry) {
      entry = { start: day.valueOf(), group: { label: day.format(DAY_PATTERN), conversations: [] } };
      days.set(key, entry);
    }
    if (titleMatches(c, search)) entry.group.conversations.push(c);
  }
  return [...days.values()]
    .sort((a, b) => b.start - a.start)
    .map((e) => e.group)
    .filter((g) => g.conversations.length > 0);
}
