import { useState } from "react";
import { Eye, EyeOff, Plus, Trash2, Zap } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { cn } from "@/lib/utils";

interface QuickActionsProps {
  actions: string[];
  onActionClick: (action: string) => void;
  onAddAction: (action: string) => void;
  onRemoveAction: (action: string) => void;
  isManaging: boolean;
  setIsManaging: (value: boolean) => void;
  show: boolean;
  setShow: (value: boolean) => void;
}

/** One-click follow-up questions, with an editor. */
export function QuickActions({
  actions,
  onActionClick,
  onAddAction,
  onRemoveAction,
  isManaging,
  setIsManaging,
  show,
  setShow,
}: QuickActionsProps) {
  const [draft, setDraft] = useState("");
  const add = () => {
    const text = draft.trim();
    if (!text) return;
    onAddAction(text);
    setDraft("");
  };
  return (
    <section data-testid="quick-actions" className="flex flex-col gap-2">
      <header className="flex items-center justify-between">
        <h3 className="flex items-center gap-1.5 text-xs font-semibold">
          <Zap className="size-3.5 text-amber-500" /> Quick Actions
        </h3>
        <div className="flex items-center gap-1">
          {show ? (
            <Button variant="ghost" size="sm" className="h-6 px-2 text-xs" onClick={() => setIsManaging(!isManaging)}>
              {isManaging ? "Done" : "Edit"}
            </Button>
          ) : null}
          <Button
            variant="ghost"
            size="icon-xs"
            aria-label={show ? "Hide quick actions" : "Show quick actions"}
            title={show ? "Hide quick actions" : "Show quick actions"}
            onClick={() => {
              setShow(!show);
              setIsManaging(false);
            }}
          >
            {show ? <EyeOff /> : <Eye />}
          </Button>
        </div>
      </header>
      {show ? (
        <div className="flex flex-wrap items-center gap-1.5">
          {actions.map((action) => (
            <span key={action} className="relative">
              <button
                type="button"
                disabled={isManaging}
                onClick={() => onActionClick(action)}
                className={cn(
                  "rounded-full border bg-background/60 px-3 py-1 text-xs transition-colors hover:bg-accent disabled:cursor-default",
                  isManaging && "pr-6",
                )}
              >
                {action}
              </button>
              {isManaging ? (
                <button
                  type="button"
                  aria-label={`Remove ${action}`}
                  title="Remove"
                  onClick={(e) => {
                    e.stopPropagation();
                    onRemoveAction(action);
                  }}
                  className="absolute right-1 top-1/2 flex size-4 -translate-y-1/2 items-center justify-center rounded-full bg-red-500 text-white"
                >
                  <Trash2 className="size-2.5" />
                </button>
              ) : null}
            </span>
          ))}
          {isManaging ? (
            <span className="flex items-center gap-1">
              <Input
                aria-label="New quick action"
                placeholder="Add action..."
                value={draft}
                onChange={(e) => setDraft(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    add();
                  }
                }}
                className="h-7 w-36 text-xs"
              />
              <Button size="icon-xs" aria-label="Add action" disabled={!draft.trim()} onClick={add}>
                <Plus />
              </Button>
            </span>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}
