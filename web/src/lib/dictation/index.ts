export {
  createDictation,
  MAX_RECORDING_DURATION_MS,
  MIN_RECORDING_DURATION_MS,
  SUCCESS_DURATION_MS,
  ERROR_DURATION_MS,
  MIN_RECORDING_BYTES,
  type Dictation,
  type DictationIcon,
  type DictationPhase,
  type DictationProvider,
  type DictationServices,
  type DictationView,
} from "./controller";
export { dictationServices, readSelectedSttProvider } from "./services";
