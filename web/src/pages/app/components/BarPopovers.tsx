// The bar's popovers that come, with the popover library, in one chunk of their
// own (bar-popovers.ts): the idle bar loads and runs none of them.
export { AnswerPanel } from "./AnswerPanel";
export { MessageHistory } from "./MessageHistory";
export { MicrophoneNotice } from "./MicrophoneNotice";
