import { afterEach, describe, expect, it } from "vitest";
import { forgetStored, rememberStored, storedLead } from "./stored-by-page";
import type { ChatMessage } from "./types";

const m = (i: number, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: `msg_${i}_user`,
  role: "user",
  content: `text ${i}`,
  timestamp: i,
  ...extra,
});
const files = [{ id: "f", name: "a.png", type: "image/png", base64: "AAAA", size: 3 }];

afterEach(() => forgetStored());

describe("storedLead", () => {
  const stored = [m(1), m(2, { attachedFiles: files }), m(3)];
  it.each([
    ["the same list", stored, 3],
    ["the same list and more", [...stored, m(4)], 3],
    ["equal copies", stored.map((x) => structuredClone(x)), 3],
    ["a changed content", [m(1), m(2, { attachedFiles: files, content: "other" }), m(3)], 1],
    ["changed files", [m(1), m(2, { attachedFiles: [{ ...files[0], base64: "BBBB" }] }), m(3)], 1],
    ["files dropped", [m(1), m(2), m(3)], 1],
    ["a changed time", [m(1), m(2, { attachedFiles: files }), m(3, { timestamp: 9 })], 2],
    ["a changed role", [m(1, { role: "assistant" }), ...stored.slice(1)], 0],
    ["another order", [stored[1], stored[0], stored[2]], 0],
    ["a message in front", [m(0), ...stored], 0],
    ["a shorter list", stored.slice(0, 2), 2],
  ])("%s", (_name, messages, lead) => {
    rememberStored("c", stored);
    expect(storedLead("c", messages)).toEqual(messages.slice(0, lead));
  });

  it("knows nothing of a conversation forgotten or not saved", () => {
    rememberStored("c", stored);
    expect(storedLead("other", stored)).toEqual([]);
    forgetStored("c");
    expect(storedLead("c", stored)).toEqual([]);
  });

  it("remembers the four conversations saved last", () => {
    for (const id of ["a", "b", "c", "d", "e"]) rememberStored(id, stored);
    rememberStored("b", stored);
    rememberStored("f", stored);
    expect(["a", "b", "c", "d", "e", "f"].map((id) => storedLead(id, stored).length)).toEqual([0, 3, 0, 3, 3, 3]);
  });
});
