// A bordered row with a label, a description and a switch.
import type { ReactNode } from "react";
import { Switch } from "@/components/ui";

interface ToggleRowProps {
  label: ReactNode;
  description: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  ariaLabel: string;
  title?: string;
}

export function ToggleRow({ label, description, checked, onChange, ariaLabel, title }: ToggleRowProps) {
  return (
    <div className="flex items-center justify-between gap-4 rounded-lg border p-3">
      <div className="flex flex-col gap-0.5">
        <span className="text-sm font-medium">{label}</span>
        <span className="text-xs text-muted-foreground">{description}</span>
      </div>
      <Switch checked={checked} onCheckedChange={onChange} aria-label={ariaLabel} title={title} />
    </div>
  );
}
