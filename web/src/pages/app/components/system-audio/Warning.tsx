import { AudioWaveform, Camera, Info, Mic } from "lucide-react";
import { FoldingSection } from "./FoldingSection";
import { Kbd } from "./Kbd";

const TIPS = [
  " Use Auto-detect for hands-free operation during interviews.",
  " Use Manual mode when you need precise control over what gets transcribed.",
  " Quick Actions let you send follow-up prompts with one click.",
  " Use Screenshot to share your screen context with the AI for more relevant responses.",
];

/** Help for the mode and its keys; closed at first. */
export function Warning({ isVadMode }: { isVadMode: boolean }) {
  const keys: [string, string][] = [
    ["Scroll down", "↓"],
    ["Scroll up", "↑"],
    ...(isVadMode
      ? []
      : ([
          ["Start/Stop", "Enter"],
          ["Start record", "Space"],
          ["Discard", "Esc"],
        ] as [string, string][])),
    ["Toggle view", "Ctrl+K"],
  ];
  return (
    <FoldingSection
      icon={<Info className="size-4" />}
      title="Help & Keyboard Shortcuts"
      bodyClassName="flex flex-col gap-3 text-xs"
    >
      <div className="flex gap-2">
        {isVadMode ? <AudioWaveform className="size-4 shrink-0" /> : <Mic className="size-4 shrink-0" />}
        <div>
          <p className="font-semibold">{isVadMode ? "Auto-detect Mode" : "Manual Mode"}</p>
          <p className="text-muted-foreground">
            {isVadMode
              ? "Speech is automatically detected from system audio. When someone speaks, it will be captured and transcribed."
              : "Press the record button or use keyboard shortcuts to manually control recording."}
          </p>
        </div>
      </div>
      <div className="flex gap-2">
        <Camera className="size-4 shrink-0" />
        <div className="flex flex-col gap-1 text-muted-foreground">
          <p className="font-semibold text-foreground">Screenshot Feature</p>
          <p>Screenshot: Captures your current screen and attaches it to your next transcription.</p>
          <p>
            The AI will receive both the transcribed audio and the screenshot image, allowing it to provide
            context-aware responses based on what you&apos;re viewing.
          </p>
          <p>The screenshot is automatically cleared after each message is sent.</p>
        </div>
      </div>
      <div>
        <p className="mb-1 font-semibold">Keyboard Shortcuts</p>
        <dl className="grid grid-cols-2 gap-x-4 gap-y-1">
          {keys.map(([name, key]) => (
            <div key={name} className="contents">
              <dt className="text-muted-foreground">{name}</dt>
              <dd>
                <Kbd>{key}</Kbd>
              </dd>
            </div>
          ))}
        </dl>
      </div>
      <ul className="flex flex-col gap-1 text-muted-foreground">
        {TIPS.map((tip) => (
          <li key={tip}>
            <strong className="text-foreground">Tip:</strong>
            {tip}
          </li>
        ))}
      </ul>
    </FoldingSection>
  );
}
