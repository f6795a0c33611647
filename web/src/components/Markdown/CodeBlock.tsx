import type { ReactNode } from "react";
import { Download } from "lucide-react";
import { CopyButton } from "@/components/CopyButton";
import { Button } from "@/components/ui/button";
import { downloadText, extensionFor } from "@/lib/markdown/download";

interface CodeBlockProps {
  language: string;
  /** The source text (for copy and download). */
  code: string;
  /** The rendered (highlighted) code element. */
  children: ReactNode;
}

/** A fenced code block with its language, a copy and a download control. */
export function CodeBlock({ language, code, children }: CodeBlockProps) {
  return (
    <div data-slot="code-block" className="my-2 overflow-hidden rounded-md border bg-muted/40">
      <div className="flex items-center justify-between border-b bg-muted/60 px-2 py-0.5">
        <span className="font-mono text-xs text-muted-foreground">{language || "text"}</span>
        <div className="flex items-center">
          <Button
            variant="ghost"
            size="icon-xs"
            aria-label="Download code"
            title="Download code"
            className="text-muted-foreground hover:text-foreground"
            onClick={() => downloadText(`code.${extensionFor(language)}`, code)}
          >
            <Download />
          </Button>
          <CopyButton content={code} />
        </div>
      </div>
      <pre className="overflow-x-auto p-3 font-mono text-xs leading-relaxed">{children}</pre>
    </div>
  );
}
