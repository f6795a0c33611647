// The assistant's runs: a run begins with a start and ends with a stop, or
// when the capture ends by itself. Work begun in an earlier run does not reach
// the AI; the clips of a run whose capture ended by itself still do, and the
// reason it ended stays shown.

export interface CaptureRuns {
  /** Switched on: set at once, before the page shows it, so clips that follow a start are taken. */
  isOn(): boolean;
  /** The current run's number; every start and stop counts one on. */
  current(): number;
  /** A start: a new run, switched on. Returns its number. */
  begin(): number;
  /** A stop was asked for: work of the run so far no longer counts (the capture may still be on). */
  next(): void;
  /** Switched off. */
  off(): void;
  /** The capture ended by itself, for `reason`: the run is off, but its clips still count. */
  endedByItself(reason: string): void;
  /** Whether work begun in `run` still counts. */
  counts(run: number): boolean;
  /** What a cleared error shows: why the current run's capture ended by itself, if it did. */
  endReason(): string;
}

export function createCaptureRuns(): CaptureRuns {
  let on = false;
  let run = 0;
  let ended: { run: number; reason: string } | null = null;
  return {
    isOn: () => on,
    current: () => run,
    begin() {
      run += 1;
      on = true;
      return run;
    },
    next() {
      run += 1;
    },
    off() {
      on = false;
    },
    endedByItself(reason) {
      on = false;
      ended = { run, reason };
    },
    counts: (r) => r === run && (on || ended?.run === r),
    endReason: () => (ended && ended.run === run && !on ? ended.reason : ""),
  };
}
