import dayjs from "dayjs";
import { Sparkles, User } from "lucide-react";
import { Markdown } from "@/components/Markdown";
import type { ChatMessage } from "@/lib/database";
import type { GrowthLog } from "@/lib/markdown/growth";
import { cn } from "@/lib/utils";
import { TIME_PATTERN } from "../grouping";

function Avatar({ user }: { user: boolean }) {
  return (
    <span
      aria-hidden
      className={cn(
        "flex size-7 shrink-0 items-center justify-center rounded-full border [&_svg]:size-3.5",
        user ? "bg-primary text-primary-foreground" : "bg-muted text-muted-foreground",
      )}
    >
      {user ? <User /> : <Sparkles />}
    </span>
  );
}

/** One message: the user's at the right in a filled bubble, the others at the left. */
export function MessageBubble({ message, growth }: { message: ChatMessage; growth?: GrowthLog }) {
  const user = message.role === "user";
  return (
    <div data-testid="message" data-role={message.role} className={cn("flex items-start gap-2", user && "justify-end")}>
      {user ? null : <Avatar user={false} />}
      <div className={cn("flex min-w-0 max-w-[70%] flex-col gap-1", user && "items-end")}>
        <div
          className={cn(
            "min-w-0 max-w-full rounded-2xl px-3.5 py-2.5 text-sm",
            user ? "rounded-tr-sm bg-primary text-primary-foreground" : "rounded-tl-sm bg-muted text-foreground",
          )}
        >
          <Markdown growth={growth}>{message.content}</Markdown>
        </div>
        <span className="px-1 text-[11px] text-muted-foreground">{dayjs(message.timestamp).format(TIME_PATTERN)}</span>
      </div>
      {user ? <Avatar user /> : null}
    </div>
  );
}
