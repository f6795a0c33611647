export { safeLocalStorage } from "./safe-local-storage";
export * from "./customizable";
export * from "./response-settings";
export * from "./voice-to-text";
export * from "./screenshot-config";
export * from "./audio-devices";
export * from "./provider-selection";
export * from "./configured-variables";
export { getAppVersion } from "./app-version";
