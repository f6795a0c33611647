// What the assistant's settings choose for each start and each answer.
import { DEFAULT_SYSTEM_PROMPT } from "@/config/constants";

/** The device argument of a start: the chosen output's id; "default" goes as null, the core's default. */
export function deviceArgument(outputId: string): string | null {
  return outputId === "default" ? null : outputId;
}

/** The system prompt of an answer: the application's prompt or the custom context, else the default prompt. */
export function answerSystemPrompt(useSystemPrompt: boolean, appPrompt: string, contextContent: string): string {
  return (useSystemPrompt ? appPrompt : contextContent) || DEFAULT_SYSTEM_PROMPT;
}
