export { floatArrayToWav, WAV_MIME_TYPE, SPEECH_SAMPLE_RATE } from "./wav";
export {
  openMicrophone,
  prepareMicrophones,
  releaseStream,
  namesDevice,
  microphoneConstraints,
  microphoneErrorMessage,
  MICROPHONE_DENIED,
  MICROPHONE_MISSING,
  SELECTED_MICROPHONE_MISSING,
  MICROPHONE_BUSY,
  MICROPHONE_FAILED,
  type MicrophoneOptions,
  type DeviceRequirement,
} from "./microphone";
export { prepareRecording, startRecording, recordMicrophone, type AudioRecording } from "./recorder";
export {
  startSpeechDetector,
  speechDetectorErrorMessage,
  VAD_ASSET_PATH,
  SPEECH_PROBABILITY_THRESHOLD,
  type SpeechDetector,
  type SpeechDetectorEvents,
} from "./speech-detector";
