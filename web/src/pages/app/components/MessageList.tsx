import { Markdown } from "@/components/Markdown";
import type { ChatMessage } from "@/lib/database";
import { cn } from "@/lib/utils";

let timeFormat: Intl.DateTimeFormat | undefined;
const formatTime = (ms: number) =>
  (timeFormat ??= new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" })).format(new Date(ms));

/** Messages newest first (a sorted copy; the list itself keeps the order of the exchange). */
export function MessageList({ messages }: { messages: readonly ChatMessage[] }) {
  const sorted = [...messages].sort((a, b) => b.timestamp - a.timestamp);
  return (
    <div className="flex flex-col gap-2">
      {sorted.map((m) => (
        <div
          key={m.id}
          className={cn(
            "rounded-md p-2",
            m.role === "user" ? "border-l-4 border-primary bg-primary/10" : "bg-muted/40",
          )}
        >
          <div className="mb-1 flex items-center justify-between text-[10px] font-semibold uppercase tracking-wide text-muted-foreground">
            <span>{m.role === "user" ? "You" : "AI"}</span>
            <span>{formatTime(m.timestamp)}</span>
          </div>
          <Markdown>{m.content}</Markdown>
        </div>
      ))}
    </div>
  );
}
