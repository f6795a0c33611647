// Gathers the saves of a changing conversation: a save waits until the
// conversation has not changed for `delayMs`; one save runs at a time, and a
// change whose time came while a save was running is saved right after it.
import type { Conversation } from "@/lib/database";

export interface SaveQueue {
  /** The conversation changed: save it after the delay (null: nothing to save). */
  schedule(conversation: Conversation | null): void;
  /** Saves a waiting change at once. */
  flush(): void;
}

export function createSaveQueue(save: (c: Conversation) => Promise<unknown>, delayMs: number): SaveQueue {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: Conversation | null = null;
  /** Changes whose time has come, one per conversation, oldest first. */
  let due: Conversation[] = [];
  let running = false;

  const run = async () => {
    if (running) return;
    running = true;
    try {
      for (let next = due.shift(); next; next = due.shift()) {
        try {
          await save(next);
        } catch (err) {
          console.error("Failed to save system audio conversation:", err);
        }
      }
    } finally {
      running = false;
    }
  };

  const fire = () => {
    timer = null;
    if (!waiting) return;
    const ready = waiting;
    due = [...due.filter((c) => c.id !== ready.id), ready];
    waiting = null;
    void run();
  };

  return {
    schedule(conversation) {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      // Another conversation took over (a new run or "New"): the last change
      // of the previous one is saved now rather than lost.
      if (waiting && waiting.id !== conversation?.id) fire();
      waiting = conversation;
      if (conversation) timer = setTimeout(fire, delayMs);
    },
    flush() {
      if (timer !== null) clearTimeout(timer);
      fire();
    },
  };
}
