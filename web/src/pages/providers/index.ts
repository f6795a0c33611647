export { Providers } from "./Providers";
