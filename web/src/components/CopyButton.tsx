import { Check, Copy } from "lucide-react";
import { Button } from "@/components/ui/button";
import { useCopyToClipboard } from "@/hooks/useCopyToClipboard";
import { cn } from "@/lib/utils";

/** A small icon button that copies `content`; a check mark shows for 2 s after a copy. */
export function CopyButton({ content, className }: { content: string | (() => string); className?: string }) {
  const { isCopied, handleCopy } = useCopyToClipboard({ text: content });
  return (
    <Button
      variant="ghost"
      size="icon-xs"
      aria-label="Copy to clipboard"
      title="Copy to clipboard"
      className={cn("text-muted-foreground hover:text-foreground", className)}
      onClick={() => void handleCopy()}
    >
      {isCopied ? <Check className="text-success" /> : <Copy />}
    </Button>
  );
}
