// A stored conversation the chat pages' tests open: one question and its answer.
import type { Conversation } from "@/lib/database";

/** When the conversation began. */
export const t0 = new Date("2025-03-02T09:30:00").getTime();

/** The conversation "chat_1", answered with `answer`. */
export const hiringPlan = (answer: string): Conversation => ({
  id: "chat_1",
  title: "Hiring plan",
  createdAt: t0,
  updatedAt: t0 + 1,
  messages: [
    { id: "msg_1_user", role: "user", content: "Who do we hire?", timestamp: t0 },
    { id: "msg_2_assistant", role: "assistant", content: answer, timestamp: t0 + 1 },
  ],
});
