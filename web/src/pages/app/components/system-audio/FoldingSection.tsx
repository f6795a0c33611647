import { useState, type ReactNode } from "react";
import { ChevronDown } from "lucide-react";
import { cn } from "@/lib/utils";

/** A bordered section of the panel whose body opens under its title; closed at first. */
export function FoldingSection({
  icon,
  title,
  bodyClassName,
  children,
}: {
  icon: ReactNode;
  title: string;
  bodyClassName?: string;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  return (
    <section className="rounded-lg border">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center justify-between px-3 py-2 text-sm font-medium"
      >
        <span className="flex items-center gap-1.5">
          {icon} {title}
        </span>
        <ChevronDown className={cn("size-4 transition-transform", open && "rotate-180")} />
      </button>
      {open ? <div className={cn("border-t p-3", bodyClassName)}>{children}</div> : null}
    </section>
  );
}
