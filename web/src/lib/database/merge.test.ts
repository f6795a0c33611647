import { describe, expect, it } from "vitest";
import type { ChatMessage } from "./types";
import { unionById } from "./merge";

const m = (id: string, timestamp: number, content = id): ChatMessage => ({ id, role: "user", content, timestamp });

describe("saving a conversation that the overlay continued meanwhile", () => {
  it("keeps the overlay's messages and ours, ordered by time", () => {
    const stored = [m("a", 1), m("b", 2), m("overlay-q", 5), m("overlay-a", 6)];
    const ours = [m("a", 1), m("b", 2), m("dash-q", 7), m("dash-a", 8)];
    expect(unionById(stored, ours).map((x) => x.id)).toEqual(["a", "b", "overlay-q", "overlay-a", "dash-q", "dash-a"]);
  });

  it("takes our copy of a message both hold and keeps list order within one millisecond", () => {
    const merged = unionById([m("a", 1, "old"), m("x", 3), m("y", 3)], [m("a", 1, "new"), m("q", 3)]);
    expect(merged.map((x) => `${x.id}:${x.content}`)).toEqual(["a:new", "x:x", "y:y", "q:q"]);
  });
});
