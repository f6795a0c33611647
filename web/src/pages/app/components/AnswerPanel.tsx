// The answer panel below the question field. It comes with the bar's other
// popovers in a chunk of their own (bar-popovers.ts).
import type { RefObject } from "react";
import { Loader2, X } from "lucide-react";
import { CopyButton } from "@/components/CopyButton";
import { Markdown } from "@/components/Markdown";
import { Button } from "@/components/ui/button";
import { Popover, PopoverAnchor, PopoverContent } from "@/components/ui/popover";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Switch } from "@/components/ui/switch";
import type { Completion } from "@/hooks/useCompletion";
import { MessageList } from "./MessageList";
import { BAR_PANEL, panelOffset, scrollAreaHeight } from "./panel-offset";

export interface AnswerPanelProps {
  completion: Completion;
  /** The question field's box: the panel opens below it. */
  anchor: RefObject<HTMLElement | null>;
  /** The warning strip is shown under the bar: the panel opens below it. */
  belowWarning: boolean;
}

export function AnswerPanel({ completion: c, anchor, belowWarning }: AnswerPanelProps) {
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
      <PopoverAnchor virtualRef={anchor} />
      <PopoverContent
        {...BAR_PANEL}
        align="start"
        sideOffset={panelOffset(belowWarning)}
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
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label={closeAction.title}
              title={closeAction.title}
              onClick={closeAction.run}
            >
              <X />
            </Button>
          </div>
        </div>
        <ScrollArea style={{ height: scrollAreaHeight(7, panelOffset(belowWarning)) }} viewportRef={c.scrollAreaRef}>
          <div className="flex flex-col gap-3 p-3">
            {c.error ? (
              <div
                role="alert"
                className="rounded-md border border-destructive/40 bg-destructive/10 p-2 text-sm text-destructive"
              >
                <span className="font-semibold">Error:</span>{" "}
                <span className="whitespace-pre-wrap break-words">{c.error}</span>
              </div>
            ) : null}
            {c.isLoading ? (
              <div className="flex items-center gap-2 text-sm text-muted-foreground">
                <Loader2 className="size-4 animate-spin-steps" /> Generating response...
              </div>
            ) : null}
            {c.response ? (
              <div data-testid="answer">
                <Markdown streaming={c.isLoading} growth={c.responseGrowth}>
                  {c.response}
                </Markdown>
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
