import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { DictationButton } from "./DictationButton";

afterEach(cleanup);

describe("DictationButton", () => {
  // The overlay strips tooltips, so a microphone failure must be written out to be read at all.
  it("writes a microphone failure out beside the error icon, and nothing for other states", () => {
    const view = render(
      <DictationButton iconState="error" errorMessage="No microphone was found." onClick={() => {}} />,
    );
    expect(screen.getByRole("alert").textContent).toBe("No microphone was found.");
    expect(screen.getByRole("button").getAttribute("aria-label")).toBe("No microphone was found.");
    view.rerender(<DictationButton iconState="error" errorMessage={null} onClick={() => {}} />);
    expect(screen.queryByRole("alert")).toBeNull();
    view.rerender(<DictationButton iconState="idle" errorMessage="No microphone was found." onClick={() => {}} />);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
