import { AudioWaveform, Mic, Podcast } from "lucide-react";
import { cn } from "@/lib/utils";

export type PanelMode = "listen" | "manual" | "auto";

const MODES: readonly { mode: PanelMode; label: string; icon: typeof Mic }[] = [
  { mode: "listen", label: "Live", icon: AudioWaveform },
  { mode: "manual", label: "Manual", icon: Mic },
  { mode: "auto", label: "Auto", icon: Podcast },
];

interface ModeSwitcherProps {
  mode: PanelMode;
  onModeChange: (mode: PanelMode) => void;
  disabled?: boolean;
}

/** Three equal buttons: "Live", "Manual" and "Auto". */
export function ModeSwitcher({ mode, onModeChange, disabled = false }: ModeSwitcherProps) {
  return (
    <div
      role="radiogroup"
      aria-label="Mode"
      aria-disabled={disabled}
      className={cn(
        "grid w-56 grid-cols-3 gap-0.5 rounded-lg bg-muted/70 p-0.5",
        disabled && "pointer-events-none opacity-50",
      )}
    >
      {MODES.map(({ mode: m, label, icon: Icon }) => (
        <button
          key={m}
          type="button"
          role="radio"
          data-mode={m}
          aria-checked={mode === m}
          disabled={disabled}
          onClick={() => onModeChange(m)}
          className={cn(
            "flex items-center justify-center gap-1 rounded-md px-2 py-1 text-[10px] font-medium text-muted-foreground transition-colors hover:text-foreground",
            mode === m && "bg-background text-foreground shadow-sm",
          )}
        >
          <Icon className="size-3.5" />
          {label}
        </button>
      ))}
    </div>
  );
}
