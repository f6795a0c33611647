import { afterEach, describe, expect, it, vi } from "vitest";
import { generateConversationId, generateMessageId, generateRequestId, MESSAGE_ID_OFFSET } from "./ids";
import { getPlatform, isMacOS } from "./platform";

describe("identifiers", () => {
  it.each([
    ["sysaudio", /^sysaudio_conv_\d+_[0-9a-z]{1,9}$/],
    ["listen", /^listen_conv_\d+_[0-9a-z]{1,9}$/],
    ["chat", /^conv_\d+_[0-9a-z]{1,9}$/],
    ["other", /^conv_\d+_[0-9a-z]{1,9}$/],
    [undefined, /^conv_\d+_[0-9a-z]{1,9}$/],
  ])("a conversation id of kind %s", (kind, pattern) => {
    expect(generateConversationId(kind)).toMatch(pattern);
  });

  it("a message id carries the given time or now, and the role", () => {
    const t = 1_700_000_000_000;
    expect(generateMessageId("assistant", t + MESSAGE_ID_OFFSET)).toBe(`msg_${t + 1}_assistant`);
    vi.spyOn(Date, "now").mockReturnValue(t);
    expect(generateMessageId("user")).toBe(`msg_${t}_user`);
  });

  it("a request id", () => {
    expect(generateRequestId()).toMatch(/^req_\d+_[0-9a-z]{1,9}$/);
  });
});

describe("getPlatform", () => {
  afterEach(() => {
    delete (navigator as { userAgentData?: unknown }).userAgentData;
  });

  it.each([
    ["MacIntel", undefined, "macos"],
    ["Win32", undefined, "windows"],
    ["Linux x86_64", undefined, "linux"],
    ["", undefined, "linux"],
    ["Linux x86_64", "macOS", "macos"],
    ["MacIntel", "Windows", "windows"],
  ])("platform %j with client hints %j is %s", (platform, hint, expected) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    if (hint) Object.defineProperty(navigator, "userAgentData", { value: { platform: hint }, configurable: true });
    expect(getPlatform()).toBe(expected);
    expect(isMacOS()).toBe(expected === "macos");
  });
});
