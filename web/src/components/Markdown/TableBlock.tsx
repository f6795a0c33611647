import { useRef, type ComponentProps } from "react";
import { Download } from "lucide-react";
import { CopyButton } from "@/components/CopyButton";
import { Button } from "@/components/ui/button";
import { downloadText, tableToCsv, tableToMarkdown } from "@/lib/markdown/download";

/** A table with copy (as Markdown) and download (as CSV) controls. */
export function TableBlock({ children, ...props }: ComponentProps<"table">) {
  const ref = useRef<HTMLTableElement>(null);
  return (
    <div data-slot="table-block" className="my-2 overflow-hidden rounded-md border">
      <div className="flex items-center justify-end gap-0.5 border-b bg-muted/60 px-1 py-0.5">
        <Button
          variant="ghost"
          size="icon-xs"
          aria-label="Download table"
          title="Download table"
          className="text-muted-foreground hover:text-foreground"
          onClick={() => ref.current && downloadText("table.csv", tableToCsv(ref.current), "text/csv")}
        >
          <Download />
        </Button>
        <CopyButton content={() => (ref.current ? tableToMarkdown(ref.current) : "")} />
      </div>
      <div className="overflow-x-auto">
        <table ref={ref} {...props} className="w-full border-collapse text-sm">
          {children}
        </table>
      </div>
    </div>
  );
}
