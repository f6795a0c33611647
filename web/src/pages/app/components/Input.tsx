import { Loader2, X } from "lucide-react";
import { CopyButton } from "@/components/CopyButton";
import { Markdown } from "@/components/Markdown";
import { Button } from "@/components/ui/button";
import { Input as TextInput } from "@/components/ui/input";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Switch } from "@/components/ui/switch";
import type { Completion } from "@/hooks/useCompletion";
import { MessageHistory } from "./MessageHistory";
import { MessageList } from "./MessageList";
import { panelOffset, scrollAreaHeight } from "./panel-offset";

interface InputProps {
  completion: Completion;
  isHidden: boolean;
  /** The warning strip is shown under the bar: the panel opens below it. */
  belowWarning?: boolean;
}

/** The question field and the answer panel anchored to it. */
export function Input({ completion: c, isHidden, belowWarning = false }: InputProps) {
  const showHistoryButton = c.currentConversationId !== null && c.conversationHistory.length > 0 && !c.isLoading;
  const closeAction = c.isLoading
    ? { title: "Cancel loading", run: c.cancel }
    : c.keepEngaged
      ? {
          title: "Close and start new conversation",
          run: () => {
            c.setKeepEngaged(false);
            c.startNewConversation();
          },
        }
      : { title: "Clear conversation", run: c.reset };
  const olderMessages = c.isLoading ? c.conversationHistory : c.conversationHistory.slice(0, -1);
  const focusSoon = () => setTimeout(() => c.inputRef.current?.focus(), 100);

  return (
    <Popover
      open={c.isPopoverOpen}
      onOpenChange={(open) => {
        if (!open && !c.isLoading && !c.keepEngaged) c.reset();
      }}
    >
      <PopoverAnchor asChild>
        <div className="relative min-w-0 flex-1">
          <TextInput
            ref={c.inputRef as React.Ref<HTMLInputElement>}
            aria-label="Question"
            placeholder="Ask me anything..."
            value={c.input}
            disabled={c.isLoading || isHidden}
            onChange={(e) => c.setInput(e.target.value)}
            onKeyDown={c.handleKeyPress}
            onPaste={c.handlePaste}
            className="h-9 bg-background/40 pr-14"
          />
          <div className="absolute right-1.5 top-1/2 flex -translate-y-1/2 items-center">
            {c.isLoading ? (
              <Loader2 aria-label="Generating" className="size-4 animate-spin text-muted-foreground" />
            ) : showHistoryButton ? (
              <MessageHistory
                conversationHistory={c.conversationHistory}
                open={c.messageHistoryOpen}
                onOpenChange={c.setMessageHistoryOpen}
                onStartNewConversation={c.startNewConversation}
              />
            ) : null}
          </div>
        </div>
      </PopoverAnchor>
      <PopoverContent
        side="bottom"
        align="start"
        sideOffset={panelOffset(belowWarning)}
        collisionPadding={0}
        className="w-screen max-w-[600px] p-0"
        // Nothing of the page lies behind the panel (see the bar), and a backdrop
        // filter over a streaming answer is drawn again for each of its pieces.
        backdrop={false}
        onOpenAutoFocus={(e) => e.preventDefault()}
        // Focus returning to the question field after an answer must not close the panel;
        // a click outside it (the field included) still does.
        onFocusOutside={(e) => e.preventDefault()}
        data-testid="answer-panel"
      >
        <div className="flex items-center justify-between gap-2 border-b px-3 py-1.5">
          <div className="flex min-w-0 items-baseline gap-2">
            <h3 className="text-sm font-semibold">{c.keepEngaged ? "Conversation Mode" : "AI Response"}</h3>
            <span className="truncate text-[10px] text-muted-foreground">(Use arrow keys to scroll)</span>
          </div>
          <div className="flex shrink-0 items-center gap-1.5">
            <label className="flex items-center gap-1.5 text-xs text-muted-foreground">
              Toggle {c.keepEngaged ? "AI response" : "conversation mode"}
              <kbd className="rounded border bg-muted px-1 font-mono text-[10px]">Ctrl + K</kbd>
              <Switch
                checked={c.keepEngaged}
                onCheckedChange={(v) => {
                  c.setKeepEngaged(v);
                  focusSoon();
                }}
              />
            </label>
            <CopyButton content={c.response} />
            <Button variant="ghost" size="icon-xs" aria-label={closeAction.title} title={closeAction.title} onClick={closeAction.run}>
              <X />
            </Button>
          </div>
        </div>
        <ScrollArea
          style={{ height: scrollAreaHeight(7, panelOffset(belowWarning)) }}
          viewportRef={c.scrollAreaRef}
        >
          <div className="flex flex-col gap-3 p-3">
            {c.error ? (
              <div role="alert" className="rounded-md border border-destructive/40 bg-destructive/10 p-2 text-sm text-destructive">
                <span className="font-semibold">Error:</span> <span className="whitespace-pre-wrap break-words">{c.error}</span>
              </div>
            ) : null}
            {c.isLoading ? (
              <div className="flex items-center gap-2 text-sm text-muted-foreground">
                <Loader2 className="size-4 animate-spin" /> Generating response...
              </div>
            ) : null}
            {c.response ? (
              <div data-testid="answer">
                <Markdown streaming={c.isLoading}>{c.response}</Markdown>
              </div>
            ) : null}
            {c.keepEngaged && c.conversationHistory.length > 1 ? (
              <div className="border-t pt-3">
                <MessageList messages={olderMessages} />
              </div>
            ) : null}
          </div>
        </ScrollArea>
      </PopoverContent>
    </Popover>
  );
}
