// Waiting for a condition while the clock stands still: waitFor runs on
// timers, which a test with a fake clock moves only when it says so.

/**
 * Tries `check` until it passes, letting `turn` run between two tries (work
 * that needs no timer: promise reactions, a task); after `turns` tries the
 * check's own failure is thrown.
 */
export async function untilPasses(check: () => void, turn: () => Promise<unknown>, turns: number): Promise<void> {
  for (let tried = 0; ; tried++) {
    try {
      check();
      return;
    } catch (err) {
      if (tried >= turns) throw err;
    }
    await turn();
  }
}
