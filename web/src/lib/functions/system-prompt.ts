// The system prompt actually sent: the user's prompt, the chosen answer length
// and language, and the formatting rules.
import { LANGUAGES, MARKDOWN_FORMATTING_INSTRUCTIONS, RESPONSE_LENGTHS } from "@/config/constants";
import { getResponseSettings } from "@/lib/storage/response-settings";

export function buildEnhancedSystemPrompt(systemPrompt?: string | null): string {
  const { responseLength, language } = getResponseSettings();
  const parts: string[] = [];
  if (systemPrompt) parts.push(systemPrompt);
  const lengthPrompt = RESPONSE_LENGTHS.find((r) => r.id === responseLength)?.prompt ?? "";
  if (lengthPrompt.trim()) parts.push(lengthPrompt);
  const languagePrompt = LANGUAGES.find((l) => l.id === language)?.prompt ?? "";
  if (languagePrompt.trim()) parts.push(languagePrompt);
  parts.push(MARKDOWN_FORMATTING_INSTRUCTIONS);
  return parts.join(" ");
}
