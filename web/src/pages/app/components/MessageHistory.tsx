import { MessageSquare, Plus, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { ScrollArea } from "@/components/ui/scroll-area";
import type { ChatMessage } from "@/lib/database";
import { MessageList } from "./MessageList";
import { BAR_PANEL, scrollAreaHeight, usePanelOffset } from "./panel-offset";

interface MessageHistoryProps {
  conversationHistory: ChatMessage[];
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onStartNewConversation: () => void;
}

/** The button sits inside the question field, its bottom edge this far above the field's. */
const HISTORY_BUTTON_INSET_PX = 6;

/** The current conversation's messages, behind a small button at the end of the question field. */
export function MessageHistory({
  conversationHistory,
  open,
  onOpenChange,
  onStartNewConversation,
}: MessageHistoryProps) {
  const count = conversationHistory.length;
  const offset = usePanelOffset(HISTORY_BUTTON_INSET_PX);
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <Button
          variant="outline"
          size="sm"
          className="h-6 gap-1 px-1.5 text-xs"
          aria-label="View Current Conversation"
          title="View Current Conversation"
        >
          {count}
          <MessageSquare className="size-3.5" />
        </Button>
      </PopoverTrigger>
      <PopoverContent {...BAR_PANEL} align="end" sideOffset={offset} onOpenAutoFocus={(e) => e.preventDefault()}>
        <div className="flex items-center justify-between border-b px-3 py-2">
          <div>
            <h3 className="text-sm font-semibold">Current Conversation</h3>
            <p className="text-xs text-muted-foreground">{count} messages in this conversation</p>
          </div>
          <div className="flex items-center gap-1">
            <Button
              variant="outline"
              size="sm"
              onClick={() => {
                onStartNewConversation();
                onOpenChange(false);
              }}
            >
              <Plus /> New Chat
            </Button>
            <Button variant="ghost" size="icon-sm" aria-label="Close" title="Close" onClick={() => onOpenChange(false)}>
              <X />
            </Button>
          </div>
        </div>
        <ScrollArea style={{ height: scrollAreaHeight(10, offset, HISTORY_BUTTON_INSET_PX) }}>
          <div className="p-3">
            <MessageList messages={conversationHistory} />
          </div>
        </ScrollArea>
      </PopoverContent>
    </Popover>
  );
}
