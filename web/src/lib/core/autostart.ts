import { invoke } from "./invoke";

export const enable = (): Promise<void> => invoke<void>("plugin:autostart|enable");
export const disable = (): Promise<void> => invoke<void>("plugin:autostart|disable");
