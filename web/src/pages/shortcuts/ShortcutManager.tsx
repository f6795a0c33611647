// The list of shortcut actions: record, switch on and off, reset, apply.
import { useState } from "react";
import { AlertTriangle, Keyboard, RotateCcw } from "lucide-react";
import { Button, Switch } from "@/components/ui";
import { shortcuts } from "@/lib/core";
import {
  checkShortcutConflicts,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getPlatformDefaultKey,
  getShortcutsConfig,
  resetShortcutsToDefaults,
  updateShortcutBinding,
  type ShortcutBinding,
} from "@/lib/shortcuts";
import { ShortcutRecorder } from "./ShortcutRecorder";
import { errorText } from "@/lib/error-text";

export function ShortcutManager() {
  const [actions] = useState(getAllShortcutActions);
  const [bindings, setBindings] = useState<Record<string, ShortcutBinding>>(() => getShortcutsConfig().bindings);
  const [recording, setRecording] = useState<string | null>(null);
  const [conflicts, setConflicts] = useState<string[]>([]);
  const [applying, setApplying] = useState(false);
  const [applyError, setApplyError] = useState<string | null>(null);

  const recorded = (action: string, key: string) => {
    setBindings((b) => ({ ...b, [action]: { ...b[action], key } }));
    setRecording(null);
    const found = checkShortcutConflicts(key, action);
    setConflicts(found ? [`${key} is already used by: ${found.actions.join(", ")}`] : []);
  };

  const apply = async () => {
    setApplying(true);
    try {
      await shortcuts.updateShortcuts({ bindings, customActions: [] });
      for (const b of Object.values(bindings)) updateShortcutBinding(b.action, b.key, b.enabled);
      setApplyError(null);
    } catch (err) {
      console.error("Failed to apply shortcuts:", err);
      setApplyError(errorText(err));
    } finally {
      setApplying(false);
    }
  };

  const reset = () => {
    setBindings(resetShortcutsToDefaults().bindings);
    setConflicts([]);
  };

  return (
    <section className="flex flex-col gap-3">
      <div className="flex items-center justify-between">
        <h3 className="flex items-center gap-2 text-sm font-semibold">
          <Keyboard className="size-4" /> Global Shortcuts
        </h3>
        <div className="flex gap-2">
          <Button variant="outline" size="sm" onClick={reset}>
            <RotateCcw /> Reset
          </Button>
          <Button size="sm" disabled={applying} onClick={() => void apply()}>
            {applying ? "Applying..." : "Apply"}
          </Button>
        </div>
      </div>
      {applyError ? (
        <p
          role="alert"
          className="rounded-md border border-destructive/50 bg-destructive/10 p-2 text-xs text-destructive"
        >
          {applyError}
        </p>
      ) : null}
      {conflicts.length > 0 ? (
        <div className="flex gap-2 rounded-md border border-amber-500/50 bg-amber-500/10 p-2 text-xs">
          <AlertTriangle className="size-4 shrink-0 text-amber-600" />
          <div>
            <p className="font-medium">Shortcut Conflicts</p>
            {conflicts.map((c) => (
              <p key={c}>{c}</p>
            ))}
          </div>
        </div>
      ) : null}
      {actions
        .filter((a) => bindings[a.id])
        .map((a) => {
          const binding = bindings[a.id];
          return (
            <div key={a.id} className="flex items-center gap-3 rounded-lg border p-3" data-action={a.id}>
              <div className="flex flex-1 flex-col gap-0.5">
                <span className="text-sm font-medium">{a.name}</span>
                {a.description ? <span className="text-xs text-muted-foreground">{a.description}</span> : null}
                {recording === a.id ? (
                  <ShortcutRecorder
                    actionId={a.id}
                    onSave={(key) => recorded(a.id, key)}
                    onCancel={() => setRecording(null)}
                  />
                ) : null}
              </div>
              {recording !== a.id ? (
                <Button variant="outline" size="sm" className="font-mono" onClick={() => setRecording(a.id)}>
                  {formatShortcutKeyForDisplay(binding.key || getPlatformDefaultKey(a))}
                </Button>
              ) : null}
              <Switch
                aria-label={`Toggle ${a.name}`}
                checked={binding.enabled}
                onCheckedChange={(enabled) => setBindings((b) => ({ ...b, [a.id]: { ...b[a.id], enabled } }))}
              />
            </div>
          );
        })}
    </section>
  );
}
