// What the provider pages say when the system keyring refuses.
import { errorText } from "@/lib/error-text";

export { errorText };

export const keyringReadMessage = (err: unknown) =>
  `The system keyring could not be read (${errorText(err)}). Unlock or set up the keyring, then reopen this page.`;

export const keyringWriteMessage = (err: unknown) =>
  `Nothing was saved: the system keyring refused (${errorText(err)}). Unlock or set up the keyring and try again.`;
