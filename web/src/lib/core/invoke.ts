import { transport } from "./transport";

/** Calls a core command or an extension operation ("plugin:<ext>|<op>"). Rejects with the error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}

/** The label of the window hosting this page ("main", "dashboard", "capture-overlay-N"). */
export function windowLabel(): string {
  return transport().label();
}
