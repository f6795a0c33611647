import type { ReactNode } from "react";
import { AudioWaveform, Bot, Sparkles } from "lucide-react";
import { CopyButton } from "@/components/CopyButton";
import { Markdown } from "@/components/Markdown";
import { Spinner } from "@/components/ui/spinner";
import { Switch } from "@/components/ui/switch";
import type { Conversation } from "@/lib/database";
import { Kbd } from "./Kbd";

interface ResultsSectionProps {
  lastTranscription: string;
  lastAIResponse: string;
  isAIProcessing: boolean;
  conversation: Conversation;
  conversationMode: boolean;
  setConversationMode: (value: boolean) => void;
}

const Cursor = () => (
  <span aria-hidden className="ml-0.5 inline-block h-4 w-1.5 animate-pulse bg-foreground/70 align-text-bottom" />
);

function StreamedAnswer({ text, streaming, waiting }: { text: string; streaming: boolean; waiting: string }) {
  if (streaming && !text) {
    return (
      <div className="flex items-center gap-2 text-xs text-muted-foreground">
        <Spinner className="size-3.5" /> {waiting}
      </div>
    );
  }
  return (
    <div data-testid="system-audio-answer" className="text-sm">
      <Markdown>{text}</Markdown>
      {streaming ? <Cursor /> : null}
    </div>
  );
}

function Block({
  icon,
  title,
  accent,
  children,
}: {
  icon: ReactNode;
  title: string;
  accent?: boolean;
  children: ReactNode;
}) {
  return (
    <div className={accent ? "rounded-r-md border-l-4 border-primary bg-muted/40 p-2" : "rounded-md bg-muted/20 p-2"}>
      <div className="mb-1 flex items-center gap-1.5 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">
        {icon}
        {title}
      </div>
      {children}
    </div>
  );
}

/** The transcript and the streamed answer, alone or with the conversation so far. */
export function ResultsSection({
  lastTranscription,
  lastAIResponse,
  isAIProcessing,
  conversation,
  conversationMode,
  setConversationMode,
}: ResultsSectionProps) {
  if (!lastTranscription && !lastAIResponse && !isAIProcessing) return null;
  const previous = [...conversation.messages.slice(2)].sort((a, b) => b.timestamp - a.timestamp);
  return (
    <section data-testid="system-audio-results" className="flex flex-col gap-2 rounded-lg border p-3">
      <header className="flex items-center justify-between gap-2">
        <h3 className="flex items-center gap-1.5 text-sm font-semibold">
          <Sparkles className="size-4 text-primary" />
          {conversationMode ? "Conversation" : "AI Response"}
        </h3>
        <div className="flex items-center gap-1.5">
          <Kbd>Ctrl+K</Kbd>
          <Switch aria-label="Conversation view" checked={conversationMode} onCheckedChange={setConversationMode} />
          {lastAIResponse ? <CopyButton content={lastAIResponse} /> : null}
        </div>
      </header>
      {conversationMode ? (
        <div className="flex flex-col gap-2">
          <Block icon={<Bot className="size-3.5" />} title="AI">
            <StreamedAnswer text={lastAIResponse} streaming={isAIProcessing} waiting="Generating..." />
          </Block>
          {lastTranscription ? (
            <Block icon={<AudioWaveform className="size-3.5" />} title="System" accent>
              <p data-testid="system-audio-transcript" className="whitespace-pre-wrap text-sm">
                {lastTranscription}
              </p>
            </Block>
          ) : null}
          {conversation.messages.length > 2 ? (
            <div className="flex flex-col gap-1.5">
              <span className="text-[11px] font-semibold text-muted-foreground">Previous</span>
              <div className="flex max-h-40 flex-col gap-1.5 overflow-y-auto pr-1">
                {previous.map((m) => (
                  <Block
                    key={m.id}
                    icon={m.role === "user" ? <AudioWaveform className="size-3.5" /> : <Bot className="size-3.5" />}
                    title={m.role === "user" ? "System" : "AI"}
                    accent={m.role === "user"}
                  >
                    <div className="text-sm">
                      <Markdown>{m.content}</Markdown>
                    </div>
                  </Block>
                ))}
              </div>
            </div>
          ) : null}
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          {lastTranscription ? (
            <p data-testid="system-audio-transcript" className="text-sm">
              <strong>System:</strong> {lastTranscription}
            </p>
          ) : null}
          <StreamedAnswer text={lastAIResponse} streaming={isAIProcessing} waiting="Generating response..." />
        </div>
      )}
    </section>
  );
}
