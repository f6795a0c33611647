// The application as a whole: its version and leaving it.
import { invoke } from "./invoke";

export const getAppVersion = (): Promise<string> => invoke<string>("get_app_version");

export const exitApp = (): Promise<void> => invoke<void>("exit_app");
