// The conversation page's question box: text, attachments, microphone and screenshot.
import { ArrowUp } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { AudioRecorder } from "./AudioRecorder";
import { ChatAudio } from "./ChatAudio";
import { ChatFiles } from "./ChatFiles";
import { ChatScreenshot } from "./ChatScreenshot";
import type { ChatCompletion } from "./useChatCompletion";

export function QuestionBox({ chat }: { chat: ChatCompletion }) {
  const blank = !chat.input.trim();
  return (
    <div className="flex flex-col gap-2">
      {chat.error ? (
        <div
          role="alert"
          className="rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive"
        >
          <span className="font-medium">Error:</span> {chat.error}
        </div>
      ) : null}
      {chat.isRecording ? (
        <AudioRecorder
          onTranscriptionComplete={(text) => {
            chat.setIsRecording(false);
            void chat.submit(text);
          }}
          onCancel={() => chat.setIsRecording(false)}
        />
      ) : (
        <div className="flex flex-col gap-2 rounded-xl border bg-background p-2 shadow-sm focus-within:ring-[3px] focus-within:ring-ring/30">
          <textarea
            ref={chat.inputRef}
            rows={2}
            aria-label="Message"
            placeholder="Type a message..."
            disabled={chat.isLoading}
            value={chat.input}
            onChange={(e) => chat.setInput(e.target.value)}
            onKeyDown={chat.handleKeyPress}
            onPaste={chat.handlePaste}
            className="w-full resize-none bg-transparent px-1.5 py-1 text-sm outline-none placeholder:text-muted-foreground disabled:opacity-60"
          />
          <div className="flex items-center gap-1.5">
            <ChatFiles {...chat} disabled={false} />
            <ChatAudio {...chat} disabled={false} />
            <ChatScreenshot {...chat} disabled={false} />
            <Button
              size="icon-sm"
              className="ml-auto"
              title="Send message"
              aria-label="Send message"
              disabled={chat.isLoading || blank}
              onClick={() => void chat.submit()}
            >
              {chat.isLoading ? <Spinner /> : <ArrowUp />}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
