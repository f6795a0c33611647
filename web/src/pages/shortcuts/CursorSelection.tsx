// The pointer kind shown over the overlay.
import type { ReactNode } from "react";
import { Hand, MousePointer, MousePointer2, TextCursor } from "lucide-react";
import { Header } from "@/components/Header";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui";
import { useAppContext } from "@/contexts";
import { getPlatform } from "@/lib/database";
import type { CursorType } from "@/lib/storage";
import { cn } from "@/lib/utils";

// Inline (not flex) content: the trigger clamps its value to one line of text.
const icon = "inline size-3 align-[-2px]";
const CURSOR_LABELS: Record<CursorType, ReactNode> = {
  invisible: (
    <>
      Invisible (<MousePointer2 className={icon} />)
    </>
  ),
  default: (
    <>
      Default (<MousePointer className={icon} />)
    </>
  ),
  auto: (
    <>
      Auto (<MousePointer className={icon} />/<TextCursor className={icon} />/<Hand className={icon} />)
    </>
  ),
};

export function CursorSelection({ className }: { className?: string }) {
  const { customizable, setCursorType } = useAppContext();
  const linux = getPlatform() === "linux";
  return (
    <section id="cursor" className={cn("flex flex-col gap-3", className)}>
      <Header
        isMainTitle
        title="Cursor"
        description="Control Ombrix cursor visibility"
        rightSlot={
          <div className="w-64 shrink-0">
            <Select value={customizable.cursor.type} onValueChange={(v) => setCursorType(v as CursorType)}>
              <SelectTrigger aria-label="Cursor type">
                <SelectValue placeholder="Select a cursor type">{CURSOR_LABELS[customizable.cursor.type]}</SelectValue>
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="invisible" disabled={linux}>
                  {CURSOR_LABELS.invisible}
                  {linux ? <span className="ml-1 text-xs text-muted-foreground">Not supported on Linux</span> : null}
                </SelectItem>
                <SelectItem value="default">{CURSOR_LABELS.default}</SelectItem>
                <SelectItem value="auto">{CURSOR_LABELS.auto}</SelectItem>
              </SelectContent>
            </Select>
          </div>
        }
      />
    </section>
  );
}
