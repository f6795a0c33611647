export * from "./actions";
export * from "./keys";
export * from "./store";
export {
  SCREENSHOT_DEBOUNCE_MS,
  FOCUS_DELAY_MS,
  SHORTCUT_REGISTRATION_ERROR_EVENT,
  type ShortcutCallback,
  type ScreenshotCallback,
  type FocusableRef,
  type ShortcutRegistrationFailure,
} from "./bridge";
