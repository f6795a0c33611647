// Speech-sensitivity presets: each sets two detection values and keeps the rest.
import type { VadConfig } from "@/lib/core";

export type SensitivityPresetKey = "low" | "normal" | "high";

export interface SensitivityPreset {
  sensitivity_rms: number;
  noise_gate_threshold: number;
  label: string;
  description: string;
}

export const SENSITIVITY_PRESETS: Record<SensitivityPresetKey, SensitivityPreset> = {
  low: {
    sensitivity_rms: 0.015,
    noise_gate_threshold: 0.005,
    label: "Low",
    description: "Only picks up clear, loud speech",
  },
  normal: {
    sensitivity_rms: 0.012,
    noise_gate_threshold: 0.003,
    label: "Normal",
    description: "Balanced for typical conversations",
  },
  high: { sensitivity_rms: 0.008, noise_gate_threshold: 0.002, label: "High", description: "Picks up quieter speech" },
};

export const PRESET_ORDER: readonly SensitivityPresetKey[] = ["low", "normal", "high"];

const PRESET_TOLERANCE = 0.001;

/** The first preset whose two values both lie within 0.001 of the settings, else "custom". */
export function currentPreset(config: VadConfig): SensitivityPresetKey | "custom" {
  return (
    PRESET_ORDER.find((key) => {
      const p = SENSITIVITY_PRESETS[key];
      return (
        Math.abs(p.sensitivity_rms - config.sensitivity_rms) < PRESET_TOLERANCE &&
        Math.abs(p.noise_gate_threshold - config.noise_gate_threshold) < PRESET_TOLERANCE
      );
    }) ?? "custom"
  );
}
