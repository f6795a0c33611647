// The dashboard page "/voice-to-text".
import { PageLayout } from "@/layouts";
import { VoiceToTextSettings } from "./VoiceToTextSettings";

export const VOICE_TO_TEXT_TITLE = "Voice-to-Text";
export const VOICE_TO_TEXT_DESCRIPTION =
  "Talk, type. Press your shortcut from any app, speak naturally, and your words are instantly copied to clipboard — or auto-typed into whatever you're working on. No transcript, no extra steps. Just flow.";

export function VoiceToText() {
  return (
    <PageLayout title={VOICE_TO_TEXT_TITLE} description={VOICE_TO_TEXT_DESCRIPTION}>
      <VoiceToTextSettings />
    </PageLayout>
  );
}
