import { afterEach, describe, expect, it } from "vitest";

import { transport } from "./transport";

// The WebKit bridge as the host drives it: a rejection's message is the
// core's error text written as JSON text.
function bridgeRejecting(err: unknown) {
  window.webkit = {
    messageHandlers: { invoke: { postMessage: () => Promise.reject(err) } },
  };
}

afterEach(() => {
  delete window.webkit;
});

describe("the WebKit transport's rejections", () => {
  it.each([
    ["a text holding a NUL", new Error(JSON.stringify("before\u0000after")), "before\u0000after"],
    ["quotes and a line break", new Error(JSON.stringify('say "no"\nthen stop')), 'say "no"\nthen stop'],
    ["an empty text", new Error('""'), ""],
    ["WebKit's own failure, not JSON text", new Error("Load failed"), "Load failed"],
  ])("%s arrives as the exact text", async (_, err, text) => {
    bridgeRejecting(err);
    await expect(transport().invoke("any", {})).rejects.toBe(text);
  });
});
