import { describe, expect, it } from "vitest";
import { chooseInterface } from "./entry";

describe("chooseInterface", () => {
  it.each([
    ["main", { kind: "app", showDownloadToast: false }],
    ["dashboard", { kind: "app", showDownloadToast: true }],
    ["capture-overlay-2", { kind: "capture", monitorIndex: 2 }],
    ["capture-overlay-12x", { kind: "capture", monitorIndex: 12 }],
    ["capture-overlay-x3", { kind: "capture", monitorIndex: 0 }],
    ["capture-overlay-", { kind: "capture", monitorIndex: 0 }],
  ])("%s", (label, expected) => {
    expect(chooseInterface(label)).toEqual(expected);
  });
});
