import type { ComponentProps } from "react";
import { Popover as PopoverPrimitive } from "radix-ui";
import { POPOVER_CONTENT_ID } from "@/lib/popovers";
import { cn } from "@/lib/utils";

export { POPOVER_CONTENT_ID };

export const Popover = PopoverPrimitive.Root;
export const PopoverAnchor = PopoverPrimitive.Anchor;
export const PopoverClose = PopoverPrimitive.Close;

export function PopoverTrigger(props: ComponentProps<typeof PopoverPrimitive.Trigger>) {
  return <PopoverPrimitive.Trigger data-slot="popover-trigger" {...props} />;
}

export function PopoverContent({
  className,
  align = "center",
  sideOffset = 4,
  backdrop = true,
  ...props
}: ComponentProps<typeof PopoverPrimitive.Content> & {
  /**
   * Blur what lies behind the popover (the transparency setting's backdrop
   * filter). False for a panel with nothing of the page behind it.
   */
  backdrop?: boolean;
}) {
  return (
    <PopoverPrimitive.Portal>
      <PopoverPrimitive.Content
        id={POPOVER_CONTENT_ID}
        data-slot="popover-content"
        align={align}
        sideOffset={sideOffset}
        className={cn(
          backdrop && "glass",
          "z-50 w-72 rounded-md border bg-popover p-4 text-popover-foreground shadow-md outline-none",
          className,
        )}
        {...props}
      />
    </PopoverPrimitive.Portal>
  );
}
