// The voice-to-text settings: on or off, the shortcut, the recording mode and
// how the text is delivered.
import { useState, type ReactNode } from "react";
import { ClipboardPaste, Keyboard, Mic, MousePointerClick } from "lucide-react";
import { Switch } from "@/components/ui/switch";
import {
  DEFAULT_SHORTCUT_ACTIONS,
  formatShortcutKeyForDisplay,
  getPlatformDefaultKey,
  getShortcutsConfig,
} from "@/lib/shortcuts";
import { getVoiceToTextConfig, setVoiceToTextConfig, type VoiceToTextConfig } from "@/lib/storage";
import { cn } from "@/lib/utils";

const ACTION = "voice_to_text";

/** The voice-to-text shortcut in display form, or "Not configured". */
export function voiceToTextShortcut(): string {
  const binding = getShortcutsConfig().bindings[ACTION];
  const action = DEFAULT_SHORTCUT_ACTIONS.find((a) => a.id === ACTION);
  const key = binding?.enabled && binding.key ? binding.key : action ? getPlatformDefaultKey(action) : "";
  return key ? formatShortcutKeyForDisplay(key) : "Not configured";
}

function Section({
  icon,
  title,
  description,
  children,
  className,
}: {
  icon: ReactNode;
  title: ReactNode;
  description: ReactNode;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <section className={cn("flex items-center justify-between gap-4 rounded-xl border bg-card p-4", className)}>
      <div className="flex min-w-0 flex-1 items-start gap-3">
        <div className="mt-0.5 text-muted-foreground [&_svg]:size-5">{icon}</div>
        <div className="flex min-w-0 flex-col gap-1">
          <h3 className="text-sm font-semibold">{title}</h3>
          <p className="text-sm text-muted-foreground">{description}</p>
        </div>
      </div>
      {/* The control side takes what it needs up to about half the row; its texts wrap. */}
      {children ? <div className="max-w-[50%] shrink-0">{children}</div> : null}
    </section>
  );
}

export function VoiceToTextSettings() {
  const [config, setConfig] = useState<VoiceToTextConfig>(getVoiceToTextConfig);
  const [shortcut] = useState(voiceToTextShortcut);

  const change = (update: Partial<VoiceToTextConfig>) => {
    const next = { ...config, ...update };
    setConfig(next);
    setVoiceToTextConfig(next);
  };

  const holdToTalk = config.recordingMode === "hold-to-talk";
  const autoPaste = config.pasteMode === "auto-paste";
  const recordingTip = `Toggle recording mode (currently: ${holdToTalk ? "hold to talk" : "toggle"})`;
  const pasteTip = `Toggle paste mode (currently: ${config.pasteMode})`;

  return (
    <div className="flex flex-col gap-3">
      <Section
        icon={<Mic />}
        title={config.enabled ? "Voice-to-Text Enabled" : "Voice-to-Text Disabled"}
        description={
          config.enabled
            ? "Voice transcription is active. Shortcut and toolbar icon are available."
            : "Voice transcription is disabled. Shortcut and toolbar icon are hidden."
        }
      >
        <Switch
          aria-label="Toggle voice-to-text"
          checked={config.enabled}
          onCheckedChange={(enabled) => change({ enabled })}
        />
      </Section>

      <Section
        icon={<Keyboard />}
        title="Keyboard Shortcut"
        description="Press this shortcut from any application to start voice transcription"
      >
        <div className="flex shrink-0 flex-col items-end gap-1">
          <kbd data-testid="voice-to-text-shortcut" className="rounded-md border bg-muted px-2 py-1 font-mono text-xs">
            {shortcut}
          </kbd>
          <span className="text-xs text-muted-foreground">
            Press to start recording. Configure in Shortcuts settings.
          </span>
        </div>
      </Section>

      <Section
        icon={<MousePointerClick />}
        title="Recording Mode"
        description="Choose how recording is triggered and stopped"
      >
        <div className="flex shrink-0 items-center gap-3">
          <div className="flex flex-col items-end text-right">
            <span className="text-sm font-medium">{holdToTalk ? "Hold to Talk" : "Toggle Mode"}</span>
            <span className="text-xs text-muted-foreground">
              {holdToTalk
                ? "Hold the shortcut to record, release to transcribe"
                : "Press once to start, press again to stop and transcribe"}
            </span>
          </div>
          <Switch
            aria-label="Toggle recording mode"
            title={recordingTip}
            checked={!holdToTalk}
            onCheckedChange={(toggle) => change({ recordingMode: toggle ? "toggle" : "hold-to-talk" })}
          />
        </div>
      </Section>

      <Section
        icon={<ClipboardPaste />}
        title="Paste Mode"
        description="Control how transcribed text is delivered after recording"
      >
        <div className="flex shrink-0 items-center gap-3">
          <div className="flex max-w-72 flex-col items-end text-right">
            <span className="text-sm font-medium">{autoPaste ? "Auto-Paste" : "Copy to Clipboard"}</span>
            <span className="text-xs text-muted-foreground">
              {autoPaste
                ? "Copy to clipboard then simulate Cmd+V to paste into the focused app. Requires Accessibility permissions on macOS."
                : "Copy transcribed text to clipboard and show a notification. Paste manually with Cmd+V."}
            </span>
          </div>
          <Switch
            aria-label="Toggle paste mode"
            title={pasteTip}
            checked={autoPaste}
            onCheckedChange={(on) => change({ pasteMode: on ? "auto-paste" : "clipboard" })}
          />
        </div>
      </Section>
    </div>
  );
}
