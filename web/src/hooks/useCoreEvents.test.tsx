// Listening to core events for a component's life, with a fake core that
// refuses to deliver one of them.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { listenerCount } from "@/lib/core";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import { useCoreEvents } from "./useCoreEvents";

let fake: FakeCore;
beforeEach(() => {
  fake = installFakeCore("main");
  fake.handle("plugin:event|listen", ({ event }) => {
    if (event === "refused-event") throw "No such event";
    return null;
  });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

function Listener({ tag, seen, onFailure }: { tag: string; seen: string[]; onFailure: (err: unknown) => void }) {
  useCoreEvents(
    {
      "first-event": (payload) => seen.push(`${tag}:first:${String(payload)}`),
      "second-event": (payload) => seen.push(`${tag}:second:${String(payload)}`),
      "refused-event": () => seen.push(`${tag}:refused`),
    },
    onFailure,
  );
  return null;
}

it("hands each event to its handler as last rendered, reports a refused one, and stops listening at the unmount", async () => {
  const seen: string[] = [];
  const onFailure = vi.fn();
  const view = render(<Listener tag="a" seen={seen} onFailure={onFailure} />);
  await waitFor(() => expect(onFailure).toHaveBeenCalledWith("No such event"));
  expect(onFailure).toHaveBeenCalledTimes(1);

  fake.emit("first-event", 1);
  view.rerender(<Listener tag="b" seen={seen} onFailure={onFailure} />);
  fake.emit("second-event", 2);
  fake.emit("first-event", 3);
  expect(seen).toEqual(["a:first:1", "b:second:2", "b:first:3"]);
  // One subscription for the component's life, not one per render.
  expect(fake.calls.filter((c) => c.cmd === "plugin:event|listen")).toHaveLength(3);

  view.unmount();
  expect(["first-event", "second-event", "refused-event"].map(listenerCount)).toEqual([0, 0, 0]);
  fake.emit("first-event", 4);
  expect(seen).toHaveLength(3);
});
