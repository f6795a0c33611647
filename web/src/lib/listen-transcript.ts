// Listen mode's transcript: its segments, the two texts a question sends, the
// chunk settings the core is started with, and the conversation it is saved as.
import { generateMessageId, type ChatMessage, type Conversation } from "@/lib/database";

export interface TranscriptSegment {
  id: string;
  text: string;
  /** When its transcription returned, in ms. */
  timestamp: number;
  /** Sent with a question. */
  isProcessed: boolean;
}

/** The shortest chunk the core hands over, in seconds. */
export const LISTEN_CHUNK_SECS = 10;

/**
 * The core's listen settings for an interval. The core keeps at most twice a
 * chunk's length of sound and sends a chunk once an interval's worth has
 * gathered, so a chunk at least as long as the interval is what makes every
 * interval, the long ones included, hand over everything it heard.
 */
export function listenCaptureConfig(intervalSecs: number) {
  return { chunk_interval_secs: intervalSecs, chunk_duration_secs: Math.max(LISTEN_CHUNK_SECS, intervalSecs) };
}

/** A segment for a transcript that returned at `time`; null for a blank one. */
export function transcriptSegment(text: string, time: number): TranscriptSegment | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  return { id: generateMessageId("user", time), text: trimmed, timestamp: time, isProcessed: false };
}

const contextBlock = (summary: string) => (summary ? `\n\nPrevious conversation context:\n${summary}` : "");

const texts = (segments: readonly TranscriptSegment[]) => segments.map((s) => s.text).join("\n");

/** The question about the segments not yet sent. */
export function listenQuestion(answerPrompt: string, fresh: readonly TranscriptSegment[], summary: string): string {
  return `${answerPrompt}\n\n---\nNew transcript:\n${texts(fresh)}${contextBlock(summary)}`;
}

/** The request for a new summary of the whole transcript. */
export function listenSummaryRequest(
  contextPrompt: string,
  all: readonly TranscriptSegment[],
  summary: string,
): string {
  return `${contextPrompt}\n\n---\nFull transcript so far:\n${texts(all)}${contextBlock(summary)}`;
}

/**
 * The stored form of a listen run: every segment as a user message, then the
 * latest answer (when there is one), titled with the local date and time.
 */
export function listenConversation(
  id: string,
  transcript: readonly TranscriptSegment[],
  answer: string | null,
  now: number,
): Conversation {
  const messages: ChatMessage[] = transcript.map((s) => ({
    id: s.id,
    role: "user",
    content: s.text,
    timestamp: s.timestamp,
  }));
  if (answer !== null)
    messages.push({ id: generateMessageId("assistant", now), role: "assistant", content: answer, timestamp: now });
  return {
    id,
    title: `Listen Mode - ${new Date(now).toLocaleString()}`,
    messages,
    createdAt: transcript[0]?.timestamp ?? now,
    updatedAt: now,
  };
}
