// The pointer kind shown over the overlay.
import { Hand, MousePointer, MousePointer2, TextCursor } from "lucide-react";
import { Header } from "@/components/Header";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui";
import { useAppContext } from "@/contexts";
import { getPlatform } from "@/lib/database";
import type { CursorType } from "@/lib/storage";
import { cn } from "@/lib/utils";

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
          <div className="w-56">
            <Select value={customizable.cursor.type} onValueChange={(v) => setCursorType(v as CursorType)}>
              <SelectTrigger aria-label="Cursor type">
                <SelectValue placeholder="Select a cursor type" />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="invisible" disabled={linux}>
                  <span className="flex items-center gap-1">
                    Invisible (<MousePointer2 className="size-3" />)
                    {linux ? <span className="text-xs text-muted-foreground">Not supported on Linux</span> : null}
                  </span>
                </SelectItem>
                <SelectItem value="default">
                  <span className="flex items-center gap-1">
                    Default (<MousePointer className="size-3" />)
                  </span>
                </SelectItem>
                <SelectItem value="auto">
                  <span className="flex items-center gap-1">
                    Auto (<MousePointer className="size-3" />/<TextCursor className="size-3" /> /<Hand className="size-3" />)
                  </span>
                </SelectItem>
              </SelectContent>
            </Select>
          </div>
        }
      />
    </section>
  );
}
