import type { ReactNode } from "react";
import { ArrowLeft } from "lucide-react";
import { Button } from "@/components/ui/button";
import { ABOVE_DRAG_STRIP } from "@/layouts/drag-strip";
import { cn } from "@/lib/utils";

interface HeaderProps {
  title: ReactNode;
  description?: ReactNode;
  isMainTitle?: boolean;
  titleClassName?: string;
  descriptionClassName?: string;
  rightSlot?: ReactNode;
  showBorder?: boolean;
  className?: string;
  allowBackButton?: boolean;
}

/** A page header: title, description, an optional back button and an optional slot at the right end. */
export function Header({
  title,
  description,
  isMainTitle = false,
  titleClassName,
  descriptionClassName,
  rightSlot = null,
  showBorder = false,
  className,
  allowBackButton = false,
}: HeaderProps) {
  const block = (
    <div className="flex min-w-0 items-center gap-3">
      {allowBackButton ? (
        <Button
          variant="outline"
          size="icon-sm"
          aria-label="Back"
          className={ABOVE_DRAG_STRIP}
          onClick={() => window.history.back()}
        >
          <ArrowLeft />
        </Button>
      ) : null}
      <div className="flex min-w-0 flex-col gap-1">
        <h2 className={cn("truncate font-semibold", isMainTitle ? "text-lg" : "text-sm", titleClassName)}>{title}</h2>
        {description ? (
          <p className={cn("select-none text-sm text-muted-foreground", descriptionClassName)}>{description}</p>
        ) : null}
      </div>
    </div>
  );
  return (
    <div
      className={cn(
        (showBorder || (isMainTitle && !rightSlot)) && "border-b pb-3",
        rightSlot ? "flex items-center justify-between gap-4" : "flex flex-col",
        className,
      )}
    >
      {block}
      {rightSlot ? <div className={cn("flex shrink-0 items-center", ABOVE_DRAG_STRIP)}>{rightSlot}</div> : null}
    </div>
  );
}
