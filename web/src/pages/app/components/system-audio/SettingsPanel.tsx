import { useState, type ReactNode } from "react";
import { ChevronDown, ChevronUp, RotateCcw, Settings, WandSparkles } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectTrigger,
  SelectValue,
} from "@/components/ui/select";
import { Slider } from "@/components/ui/slider";
import { Switch } from "@/components/ui/switch";
import { Textarea } from "@/components/ui/textarea";
import type { VadConfig } from "@/lib/core";
import { DEFAULT_VAD_CONFIG } from "@/lib/storage";
import { FoldingSection } from "./FoldingSection";
import { currentPreset, PRESET_ORDER, SENSITIVITY_PRESETS } from "./presets";
import { getPromptTemplateById, PROMPT_TEMPLATES } from "./templates";

interface SettingsPanelProps {
  vadConfig: VadConfig;
  onUpdateVadConfig: (config: VadConfig) => void;
  useSystemPrompt: boolean;
  setUseSystemPrompt: (value: boolean) => void;
  contextContent: string;
  setContextContent: (value: string) => void;
}

/** The sample rate the silence duration is shown at, whatever the device's rate. */
const SHOWN_RATE = 44100;

const PartTitle = ({ children }: { children: ReactNode }) => (
  <h4 className="text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">{children}</h4>
);

function SliderRow(props: {
  label: string;
  shown: string;
  caption?: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center justify-between text-xs">
        <span className="font-medium">{props.label}</span>
        <span className="tabular-nums text-muted-foreground">{props.shown}</span>
      </div>
      <Slider
        aria-label={props.label}
        value={[props.value]}
        min={props.min}
        max={props.max}
        step={props.step}
        onValueChange={([v]) => props.onChange(v)}
      />
      {props.caption ? <span className="text-[10px] text-muted-foreground">{props.caption}</span> : null}
    </div>
  );
}

function Recording({ vadConfig, onUpdateVadConfig }: Pick<SettingsPanelProps, "vadConfig" | "onUpdateVadConfig">) {
  if (!vadConfig.enabled) {
    const minutes = vadConfig.max_recording_duration_secs / 60;
    return (
      <SliderRow
        label="Max Recording Duration"
        shown={`${Math.round(minutes)} min`}
        value={minutes}
        min={1}
        max={3}
        step={0.5}
        onChange={(v) => onUpdateVadConfig({ ...vadConfig, max_recording_duration_secs: Math.round(v * 60) })}
      />
    );
  }
  const preset = currentPreset(vadConfig);
  return (
    <div className="flex flex-col gap-1.5">
      <span className="text-xs font-medium">Speech Sensitivity</span>
      <div className="grid grid-cols-3 gap-1.5">
        {PRESET_ORDER.map((key) => (
          <Button
            key={key}
            size="sm"
            variant={preset === key ? "default" : "outline"}
            aria-pressed={preset === key}
            onClick={() =>
              onUpdateVadConfig({
                ...vadConfig,
                sensitivity_rms: SENSITIVITY_PRESETS[key].sensitivity_rms,
                noise_gate_threshold: SENSITIVITY_PRESETS[key].noise_gate_threshold,
              })
            }
          >
            {SENSITIVITY_PRESETS[key].label}
          </Button>
        ))}
      </div>
      <span className="text-[10px] text-muted-foreground">
        {preset === "custom" ? "Custom sensitivity values" : SENSITIVITY_PRESETS[preset].description}
      </span>
    </div>
  );
}

function AiContext(props: Omit<SettingsPanelProps, "vadConfig" | "onUpdateVadConfig">) {
  const [picked, setPicked] = useState("");
  return (
    <div className="flex flex-col gap-2">
      <label className="flex items-center justify-between gap-2">
        <span className="flex flex-col">
          <span className="text-xs font-medium">Use System Prompt</span>
          <span className="text-[10px] text-muted-foreground">
            {props.useSystemPrompt ? "Using default prompt from settings" : "Using custom context below"}
          </span>
        </span>
        <Switch
          aria-label="Use System Prompt"
          checked={props.useSystemPrompt}
          onCheckedChange={props.setUseSystemPrompt}
        />
      </label>
      {props.useSystemPrompt ? null : (
        <>
          <Select
            value={picked}
            onValueChange={(id) => {
              const template = getPromptTemplateById(id);
              if (template) props.setContextContent(template.prompt);
              setPicked("");
            }}
          >
            <SelectTrigger aria-label="Templates" className="h-8 w-full text-xs">
              <WandSparkles className="size-3.5" />
              <span className="min-w-0 flex-1 text-left">
                <SelectValue placeholder="Templates" />
              </span>
            </SelectTrigger>
            <SelectContent>
              <SelectGroup>
                <SelectLabel>Quick-fill a template</SelectLabel>
                {PROMPT_TEMPLATES.map((t) => (
                  <SelectItem key={t.id} value={t.id}>
                    {t.name}
                  </SelectItem>
                ))}
              </SelectGroup>
            </SelectContent>
          </Select>
          <Textarea
            aria-label="Custom context"
            placeholder="Enter custom system prompt and context..."
            value={props.contextContent}
            onChange={(e) => props.setContextContent(e.target.value)}
            className="min-h-28 text-xs"
          />
        </>
      )}
    </div>
  );
}

function Advanced({ vadConfig, onUpdateVadConfig }: Pick<SettingsPanelProps, "vadConfig" | "onUpdateVadConfig">) {
  const [open, setOpen] = useState(false);
  const set = (change: Partial<VadConfig>) => onUpdateVadConfig({ ...vadConfig, ...change });
  return (
    <div className="flex flex-col gap-3">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex items-center justify-between text-[11px] font-semibold uppercase tracking-wide text-muted-foreground hover:text-foreground"
      >
        Advanced Settings
        {open ? <ChevronUp className="size-3.5" /> : <ChevronDown className="size-3.5" />}
      </button>
      {open ? (
        <>
          {vadConfig.enabled ? (
            <>
              <SliderRow
                label="Speech Sensitivity (Raw)"
                shown={(vadConfig.sensitivity_rms * 1000).toFixed(1)}
                value={vadConfig.sensitivity_rms * 1000}
                min={1}
                max={20}
                step={0.5}
                onChange={(v) => set({ sensitivity_rms: v / 1000 })}
              />
              <SliderRow
                label="Silence Duration"
                shown={`${((vadConfig.silence_chunks * vadConfig.hop_size) / SHOWN_RATE).toFixed(1)}s`}
                caption="How long to wait after speech stops"
                value={vadConfig.silence_chunks}
                min={20}
                max={180}
                step={5}
                onChange={(v) => set({ silence_chunks: Math.round(v) })}
              />
            </>
          ) : null}
          <SliderRow
            label="Noise Gate"
            shown={(vadConfig.noise_gate_threshold * 1000).toFixed(1)}
            caption="Filters background noise"
            value={vadConfig.noise_gate_threshold * 1000}
            min={0}
            max={10}
            step={0.1}
            onChange={(v) => set({ noise_gate_threshold: v / 1000 })}
          />
          <Button
            variant="outline"
            size="sm"
            onClick={() => onUpdateVadConfig({ ...DEFAULT_VAD_CONFIG, enabled: vadConfig.enabled })}
          >
            <RotateCcw /> Reset to Defaults
          </Button>
        </>
      ) : null}
    </div>
  );
}

/** Detection, recording length and the system prompt of the answers; closed at first. */
export function SettingsPanel(props: SettingsPanelProps) {
  return (
    <FoldingSection icon={<Settings className="size-4" />} title="Settings" bodyClassName="flex flex-col gap-4">
      <div className="flex flex-col gap-2">
        <PartTitle>Recording</PartTitle>
        <Recording vadConfig={props.vadConfig} onUpdateVadConfig={props.onUpdateVadConfig} />
      </div>
      <div className="flex flex-col gap-2">
        <PartTitle>AI Context</PartTitle>
        <AiContext
          useSystemPrompt={props.useSystemPrompt}
          setUseSystemPrompt={props.setUseSystemPrompt}
          contextContent={props.contextContent}
          setContextContent={props.setContextContent}
        />
      </div>
      <Advanced vadConfig={props.vadConfig} onUpdateVadConfig={props.onUpdateVadConfig} />
    </FoldingSection>
  );
}
