import { Fragment } from "react";
import dayjs from "dayjs";
import type { ChatMessage } from "@/lib/database";
import type { MessageGrowth } from "@/lib/markdown/growth";
import { DAY_PATTERN } from "../grouping";
import { MessageBubble } from "./MessageBubble";

/**
 * The messages in stored order, with a date badge wherever the local day
 * changes. `growth` tells how the message being streamed grew.
 */
export function MessageList({ messages, growth }: { messages: ChatMessage[]; growth?: MessageGrowth | null }) {
  return (
    <div className="flex flex-col gap-4">
      {messages.map((m, i) => {
        const newDay = i === 0 || !dayjs(m.timestamp).isSame(messages[i - 1].timestamp, "day");
        return (
          <Fragment key={m.id}>
            {newDay ? (
              <div className="flex justify-center">
                <span className="rounded-full border bg-background px-3 py-0.5 text-xs text-muted-foreground">
                  {dayjs(m.timestamp).format(DAY_PATTERN)}
                </span>
              </div>
            ) : null}
            <MessageBubble message={m} growth={growth?.messageId === m.id ? growth.log : undefined} />
          </Fragment>
        );
      })}
    </div>
  );
}
