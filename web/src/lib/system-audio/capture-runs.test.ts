// Which work of the assistant's runs still counts, after each way a run can go.
import { describe, expect, it } from "vitest";
import { createCaptureRuns, type CaptureRuns } from "./capture-runs";

type Step = (runs: CaptureRuns) => void;
const start: Step = (r) => void r.begin();
const stop: Step = (r) => {
  r.next();
  r.off();
};
const refusedStop: Step = (r) => r.next();
const lost: Step = (r) => r.endedByItself("The output device was disconnected");

describe("capture runs", () => {
  it.each<[string, Step[], { on: boolean; counts: boolean; reason: string }]>([
    ["started", [], { on: true, counts: true, reason: "" }],
    ["stopped", [stop], { on: false, counts: false, reason: "" }],
    ["stopped, but the core refused", [refusedStop], { on: true, counts: false, reason: "" }],
    ["ended by itself", [lost], { on: false, counts: true, reason: "The output device was disconnected" }],
    ["ended by itself, then stopped", [lost, stop], { on: false, counts: false, reason: "" }],
    ["ended by itself, then started again", [lost, start], { on: true, counts: false, reason: "" }],
    ["stopped and started again", [stop, start], { on: true, counts: false, reason: "" }],
  ])("the work of a run that was then %s", (_case, steps, expected) => {
    const runs = createCaptureRuns();
    const run = runs.begin();
    for (const step of steps) step(runs);
    expect({ on: runs.isOn(), counts: runs.counts(run), reason: runs.endReason() }).toEqual(expected);
  });

  it("a run that ended by itself keeps its reason only until the next run", () => {
    const runs = createCaptureRuns();
    runs.begin();
    runs.endedByItself("Lost the connection to the sound server (PulseAudio): Connection terminated");
    const next = runs.begin();
    runs.endedByItself("The output device was disconnected");
    expect([runs.counts(next), runs.endReason()]).toEqual([true, "The output device was disconnected"]);
  });
});
