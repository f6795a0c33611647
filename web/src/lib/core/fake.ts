// A stand-in core for unit tests: records calls, answers from handlers, plays events.
import { emitLocal } from "./events";
import { setTransport } from "./transport";

export type FakeHandler = (args: Record<string, unknown>, label: string) => unknown;

export interface FakeCore {
  calls: { cmd: string; args: Record<string, unknown>; label: string }[];
  /** How many calls are still waiting for their answer. */
  readonly pending: number;
  handle(cmd: string, handler: FakeHandler): void;
  emit(name: string, payload: unknown): void;
  setLabel(label: string): void;
  uninstall(): void;
}

/** Installs a fake core. Unhandled commands reject with "Command {cmd} not found". */
export function installFakeCore(label = "main"): FakeCore {
  const handlers = new Map<string, FakeHandler>();
  let currentLabel = label;
  let pending = 0;
  const fake: FakeCore = {
    calls: [],
    get pending() {
      return pending;
    },
    handle(cmd, handler) {
      handlers.set(cmd, handler);
    },
    emit(name, payload) {
      emitLocal(name, payload);
    },
    setLabel(l) {
      currentLabel = l;
    },
    uninstall() {
      setTransport(null);
    },
  };
  handlers.set("plugin:event|listen", () => null);
  handlers.set("plugin:event|unlisten", () => null);
  setTransport({
    async invoke(cmd, args) {
      fake.calls.push({ cmd, args, label: currentLabel });
      const h = handlers.get(cmd);
      if (!h) throw `Command ${cmd} not found`;
      pending++;
      try {
        return await h(args, currentLabel);
      } finally {
        pending--;
      }
    },
    label: () => currentLabel,
  });
  return fake;
}
