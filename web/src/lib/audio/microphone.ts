// Opening the microphone, and what to tell the user when it does not open.

/** How a chosen device is asked for: as the one to prefer, or as the only one. */
export type DeviceRequirement = "preferred" | "exact";

export interface MicrophoneOptions {
  /** The chosen microphone's id; empty or "default" means the default microphone. */
  deviceId?: string | null;
  /** "preferred" falls back to another microphone when the chosen one is missing. */
  requirement?: DeviceRequirement;
  /** Further constraints for the audio track (echo cancellation and the like). */
  constraints?: MediaTrackConstraints;
}

/** True when the id names a particular microphone rather than the default one. */
export function namesDevice(deviceId: string | null | undefined): deviceId is string {
  return !!deviceId && deviceId !== "default";
}

export function microphoneConstraints({
  deviceId,
  requirement = "preferred",
  constraints,
}: MicrophoneOptions): MediaTrackConstraints | true {
  if (!namesDevice(deviceId)) return constraints ?? true;
  return { ...constraints, deviceId: requirement === "exact" ? { exact: deviceId } : { ideal: deviceId } };
}

/** Opens the microphone. Rejects with the web view's error (see `microphoneErrorMessage`). */
export async function openMicrophone(options: MicrophoneOptions = {}): Promise<MediaStream> {
  if (!navigator.mediaDevices?.getUserMedia) {
    throw new DOMException("This window has no access to microphones", "NotSupportedError");
  }
  return navigator.mediaDevices.getUserMedia({ audio: microphoneConstraints(options) });
}

/**
 * Asks the web view for its list of devices, which makes it set up its capture
 * devices: on first use that took about a second of the first `openMicrophone`.
 * Opens no microphone. Never rejects: a failure is logged.
 */
export async function prepareMicrophones(): Promise<void> {
  try {
    await navigator.mediaDevices?.enumerateDevices();
  } catch (err) {
    console.warn("Failed to list microphones:", err);
  }
}

/** Stops every track of the stream, which releases the microphone. */
export function releaseStream(stream: MediaStream | null | undefined): void {
  stream?.getTracks().forEach((track) => track.stop());
}

export const MICROPHONE_DENIED = "Microphone access was denied.";
export const MICROPHONE_MISSING = "No microphone was found.";
export const SELECTED_MICROPHONE_MISSING = "The selected microphone was not found.";
export const MICROPHONE_BUSY = "The microphone could not be opened. Another program may be using it.";
export const MICROPHONE_FAILED = "The microphone could not be opened.";

/**
 * A sentence for the user about a failure to open or record the microphone.
 * `options` are those the microphone was asked for.
 */
export function microphoneErrorMessage(err: unknown, options: MicrophoneOptions = {}): string {
  const name = err instanceof Error || err instanceof DOMException ? err.name : "";
  switch (name) {
    case "NotAllowedError":
    case "SecurityError":
      return MICROPHONE_DENIED;
    case "NotFoundError":
    case "OverconstrainedError": // WebKit's answer when there is no microphone at all
      return options.requirement === "exact" && namesDevice(options.deviceId)
        ? SELECTED_MICROPHONE_MISSING
        : MICROPHONE_MISSING;
    case "NotReadableError":
    case "AbortError":
      return MICROPHONE_BUSY;
    default:
      return err instanceof Error && err.message ? err.message : MICROPHONE_FAILED;
  }
}
