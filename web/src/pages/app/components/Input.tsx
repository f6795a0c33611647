import { Suspense, useRef, useState } from "react";
import { Loader2 } from "lucide-react";
import { preloadMarkdown } from "@/components/Markdown";
import { Input as TextInput } from "@/components/ui/input";
import type { Completion } from "@/hooks/useCompletion";
import { AnswerPanel, MessageHistory, preloadBarPopovers } from "./bar-popovers";

interface InputProps {
  completion: Completion;
  isHidden: boolean;
  /** The warning strip is shown under the bar: the panel opens below it. */
  belowWarning?: boolean;
}

/**
 * The question field and the answer panel anchored to it. The panel, with
 * the popovers it is built on, comes in a chunk of its own, loaded once the
 * field is focused or typed in or an answer starts (the Markdown renderer
 * loads and warms up at the same moments); once shown it stays mounted, so
 * that it closes as any popover does.
 */
export function Input({ completion: c, isHidden, belowWarning = false }: InputProps) {
  const anchor = useRef<HTMLDivElement>(null);
  const [panelMounted, setPanelMounted] = useState(false);
  if (c.isPopoverOpen && !panelMounted) setPanelMounted(true);
  const showHistoryButton = c.currentConversationId !== null && c.conversationHistory.length > 0 && !c.isLoading;

  return (
    <>
      <div ref={anchor} className="relative min-w-0 flex-1">
        <TextInput
          ref={c.inputRef as React.Ref<HTMLInputElement>}
          aria-label="Question"
          placeholder="Ask me anything..."
          value={c.input}
          disabled={c.isLoading || isHidden}
          onChange={(e) => {
            preloadBarPopovers();
            c.setInput(e.target.value);
          }}
          onFocus={() => {
            // A question is likely to follow: have the panel and the answer's renderer ready.
            preloadBarPopovers();
            void preloadMarkdown();
          }}
          onKeyDown={c.handleKeyPress}
          onPaste={c.handlePaste}
          className="h-9 bg-background/40 pr-14"
        />
        <div className="absolute right-1.5 top-1/2 flex -translate-y-1/2 items-center">
          {c.isLoading ? (
            <Loader2 aria-label="Generating" className="size-4 animate-spin-steps text-muted-foreground" />
          ) : showHistoryButton ? (
            <Suspense fallback={null}>
              <MessageHistory
                conversationHistory={c.conversationHistory}
                open={c.messageHistoryOpen}
                onOpenChange={c.setMessageHistoryOpen}
                onStartNewConversation={c.startNewConversation}
              />
            </Suspense>
          ) : null}
        </div>
      </div>
      {panelMounted ? (
        <Suspense fallback={null}>
          <AnswerPanel completion={c} anchor={anchor} belowWarning={belowWarning} />
        </Suspense>
      ) : null}
    </>
  );
}
