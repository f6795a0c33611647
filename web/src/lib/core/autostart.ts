import { invoke } from "./invoke";

export const enable = (): Promise<void> => invoke<void>("plugin:autostart|enable");
export const disable = (): Promise<void> => invoke<void>("plugin:autostart|disable");
export const isEnabled = (): Promise<boolean> => invoke<boolean>("plugin:autostart|is_enabled");
