export { VoiceToText, VOICE_TO_TEXT_TITLE, VOICE_TO_TEXT_DESCRIPTION } from "./VoiceToText";
export { VoiceToTextSettings, voiceToTextShortcut } from "./VoiceToTextSettings";
