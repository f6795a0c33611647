// A conversation as a Markdown file.
import type { Conversation } from "@/lib/database";

/** The file name: the title with every character but ASCII letters and digits as "_", lower case, 16 at most. */
export function exportFileName(title: string): string {
  const cleaned = title
    .replace(/[^A-Za-z0-9]/g, "_")
    .toLowerCase()
    .slice(0, 16);
  return cleaned === "" ? "conversation.md" : `${cleaned}.md`;
}

const localTime = (ms: number) => new Date(ms).toLocaleString();

export function conversationToMarkdown(conversation: Conversation): string {
  const head = [
    `# ${conversation.title}`,
    "",
    `**Created:** ${localTime(conversation.createdAt)}`,
    `**Updated:** ${localTime(conversation.updatedAt)}`,
    `**Messages:** ${conversation.messages.length}`,
    "",
    "---",
    "",
    "",
  ].join("\n");
  return head + conversation.messages.map((m) => `## ${m.role.toUpperCase()}: ${m.content}`).join("\n\n");
}
