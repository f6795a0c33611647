export { AppSettings } from "./AppSettings";
export { Audio } from "./Audio";
export { Responses } from "./Responses";
export { Cloak } from "./Cloak";
