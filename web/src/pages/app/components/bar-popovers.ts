// The chunk of the bar's popovers (BarPopovers.tsx): the answer panel, the
// conversation's history button and the microphone's notice. The idle bar loads
// none of it; it is loaded as soon as the question field is focused or typed
// in, the microphone control is pointed at or focused, or one of them is shown.
import { chunk, deferred } from "@/lib/deferred";

const popovers = chunk(() => import("./BarPopovers"));

/** Starts loading the chunk ahead of its first use. */
export const preloadBarPopovers = popovers.preload;

/** The answer panel: rendered at once when its chunk is in, else once it arrives (under a Suspense). */
export const AnswerPanel = deferred(popovers.load, popovers.loaded, (m) => m.AnswerPanel);

/** The history button of the current conversation. */
export const MessageHistory = deferred(popovers.load, popovers.loaded, (m) => m.MessageHistory);

/** The microphone's notice that no speech provider is set. */
export const MicrophoneNotice = deferred(popovers.load, popovers.loaded, (m) => m.MicrophoneNotice);
