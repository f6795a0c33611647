// The clickable header of a provider card.
import type { ReactNode } from "react";
import { ChevronDown, ChevronRight, Trash2 } from "lucide-react";
import { Badge, Button } from "@/components/ui";

interface CardHeaderRowProps {
  icon: ReactNode;
  name: string;
  configured: boolean;
  open: boolean;
  onToggle: () => void;
  onUnconfigure: () => void;
  onDelete?: () => void;
}

export function CardHeaderRow({ icon, name, configured, open, onToggle, onUnconfigure, onDelete }: CardHeaderRowProps) {
  const stop = (action: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    action();
  };
  return (
    <div
      role="button"
      tabIndex={0}
      aria-expanded={open}
      className="flex min-h-14 cursor-pointer items-center gap-3 rounded-lg px-3 py-2 outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      onClick={onToggle}
      onKeyDown={(e) => {
        // Keys pressed on the buttons inside belong to those buttons.
        if (e.target !== e.currentTarget) return;
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onToggle();
        }
      }}
    >
      <span className="text-muted-foreground [&_svg]:size-4">{icon}</span>
      <span className="flex-1 truncate text-sm font-medium">{name}</span>
      <Badge variant={configured ? "default" : "outline"}>{configured ? "Configured" : "Not Configured"}</Badge>
      {configured ? (
        <Button variant="outline" size="sm" onClick={stop(onUnconfigure)}>
          Unconfigure
        </Button>
      ) : null}
      {onDelete ? (
        <Button variant="ghost" size="icon-sm" aria-label={`Delete ${name}`} onClick={stop(onDelete)}>
          <Trash2 />
        </Button>
      ) : null}
      {open ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
    </div>
  );
}
