import { describe, expect, it } from "vitest";
import { errorText } from "./error-text";

describe("errorText", () => {
  it.each([
    [new Error("disk full"), undefined, "disk full"],
    ["The keyring is locked", undefined, "The keyring is locked"],
    [42, undefined, "42"],
    [null, undefined, "null"],
    [new Error(""), undefined, ""],
    [new Error("disk full"), "Unknown error", "disk full"],
    ["refused", "Unknown error", "refused"],
    ["", "Unknown error", "Unknown error"],
    [new Error(""), "Unknown error", "Unknown error"],
    [{ code: 1 }, "Unknown error", "Unknown error"],
  ])("%j with fallback %j is %j", (err, fallback, text) => {
    expect(errorText(err, fallback)).toBe(text);
  });
});
