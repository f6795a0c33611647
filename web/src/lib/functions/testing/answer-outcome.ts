// Test helper: an answer run to its end, as the pieces it gave and the error it ended with.
import { fetchAIResponse, type AIRequest } from "../ai-response";

export interface Outcome {
  pieces: string[];
  error?: unknown;
}

/** Every piece of the answer to `request`, and the error it ended with (none for a whole answer). */
export async function run(request: AIRequest): Promise<Outcome> {
  const pieces: string[] = [];
  try {
    for await (const piece of fetchAIResponse(request)) pieces.push(piece);
    return { pieces };
  } catch (error) {
    return { pieces, error };
  }
}
