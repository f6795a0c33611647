// Records one shortcut from the keys the user presses.
import { useEffect, useState } from "react";
import { Button } from "@/components/ui";
import { shortcuts } from "@/lib/core";
import { getPlatform } from "@/lib/database";
import { formatShortcutKeyForDisplay, validateShortcutKey } from "@/lib/shortcuts";
import { MOVE_WINDOW, recordKey } from "./recorder-keys";

interface ShortcutRecorderProps {
  onSave: (key: string) => void;
  onCancel: () => void;
  disabled?: boolean;
  actionId: string;
}

export function ShortcutRecorder({ onSave, onCancel, disabled = false, actionId }: ShortcutRecorderProps) {
  const [parts, setParts] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const isMove = actionId === MOVE_WINDOW;
  const needed = isMove ? 1 : 2;

  useEffect(() => {
    window.focus();
    const platform = getPlatform();
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.type !== "keydown") return;
      const outcome = recordKey(e, actionId, platform);
      if ("error" in outcome) setError(outcome.error);
      else {
        setParts(outcome.parts);
        setError(null);
      }
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keyup", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", onKey, true);
    };
  }, [actionId]);

  const save = async () => {
    if (parts.length < needed) {
      setError(
        isMove ? "Move Window needs at least one modifier" : "Shortcut must have at least one modifier and one key",
      );
      return;
    }
    const text = parts.join("+");
    if (!isMove) {
      if (!validateShortcutKey(text)) {
        setError("Invalid shortcut combination");
        return;
      }
      try {
        if (!(await shortcuts.validateShortcutKey(text))) {
          setError("This shortcut combination is not supported");
          return;
        }
      } catch {
        setError("Failed to validate shortcut");
        return;
      }
    }
    onSave(text);
  };

  const cancel = () => {
    setParts([]);
    setError(null);
    onCancel();
  };

  return (
    <div className="flex flex-col gap-2 rounded-md border border-primary/50 p-2" data-testid="shortcut-recorder">
      <div className="font-mono text-sm">
        {parts.length > 0 ? `⌨️ ${formatShortcutKeyForDisplay(parts.join("+"))}` : "Waiting for keys..."}
      </div>
      {error ? (
        <p role="alert" className="text-xs text-destructive">
          {error}
        </p>
      ) : (
        <p className="text-xs text-muted-foreground">
          {isMove
            ? "Press modifier keys (e.g., Cmd+Shift). Arrow keys work automatically."
            : "Press a key combination now (e.g., Cmd+Shift+K)"}
        </p>
      )}
      {parts.length > 0 && !error ? (
        <p className="text-xs text-green-600">✓ Shortcut captured! Click "Save" to apply.</p>
      ) : null}
      <div className="flex gap-2">
        <Button
          size="sm"
          title="Save shortcut"
          disabled={disabled || parts.length < needed}
          onClick={() => void save()}
        >
          Save
        </Button>
        <Button size="sm" variant="outline" title="Cancel" disabled={disabled} onClick={cancel}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
