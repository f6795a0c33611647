// Formats the blocks that are not needed at once in short slices, one a
// frame, so that a long answer arriving in one burst never blocks the page and
// the frame that shows an answer's newest piece is never held back by them.
import type { ReactNode } from "react";
import { afterNextPaint } from "@/lib/after-paint";
import { formatBlock, formatWaitsFor } from "./elements";

/** Formatted blocks by their text, one cache per rendered document. */
export type FormatCache = Map<string, ReactNode>;

/** The longest a slice formats before the page gets the thread back. */
const SLICE_MS = 6;

interface Job {
  texts: readonly string[];
  cache: FormatCache;
  /** The next text to format; the last comes first. */
  next: number;
  done: () => void;
  /** Texts that wait for a module of the renderer (see formatWaitsFor), and what they wait for. */
  waiting: string[];
  waitFor: Promise<void> | null;
  dropped: boolean;
}

const jobs: Job[] = [];
let scheduled = false;

/**
 * Each slice waits until the page has drawn a frame since the last one: what
 * was rendered meanwhile (the newest piece of an answer, say) is painted
 * first, and so is the frame after it, which a run of slices would hold back.
 */
function schedule() {
  if (scheduled) return;
  scheduled = true;
  afterNextPaint(run);
}

function run() {
  scheduled = false;
  const until = performance.now() + SLICE_MS;
  const progressed = new Set<Job>();
  // The newest request first: it is what came into view last.
  while (jobs.length > 0 && performance.now() < until) {
    const job = jobs[jobs.length - 1];
    while (job.next >= 0 && performance.now() < until) {
      const text = job.texts[job.next--];
      if (job.cache.has(text)) continue;
      const waitFor = formatWaitsFor(text);
      if (waitFor) {
        job.waiting.unshift(text);
        job.waitFor = waitFor;
        continue;
      }
      job.cache.set(text, formatBlock(text));
      progressed.add(job);
    }
    if (job.next < 0) {
      jobs.pop();
      if (job.waitFor) resumeWhenReady(job, job.waitFor);
      else progressed.add(job);
    }
  }
  for (const job of progressed) job.done();
  if (jobs.length > 0) schedule();
}

/** Takes up the texts of `job` that waited once what they waited for is there. */
function resumeWhenReady(job: Job, ready: Promise<void>) {
  const texts = job.waiting;
  Object.assign(job, { texts, next: texts.length - 1, waiting: [], waitFor: null });
  void ready.then(() => {
    if (job.dropped) return;
    jobs.push(job);
    schedule();
  });
}

/**
 * Formats `texts` into `cache` in slices, last first, and calls `done` after
 * each slice that formatted some of them. Answers a function that drops what
 * is left of the request.
 */
export function requestFormat(texts: readonly string[], cache: FormatCache, done: () => void): () => void {
  const job: Job = { texts, cache, next: texts.length - 1, done, waiting: [], waitFor: null, dropped: false };
  jobs.push(job);
  schedule();
  return () => {
    job.dropped = true;
    const i = jobs.indexOf(job);
    if (i !== -1) jobs.splice(i, 1);
  };
}
