import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

let answer: (stored: Record<string, string> | null) => void = () => {};
vi.mock("@/lib/storage", () => ({
  readConfiguredVariables: () => new Promise((resolve) => (answer = resolve)),
}));

const { useCardValues } = await import("./useCardValues");

describe("a provider card's values", () => {
  it("keeps what was typed before the stored values arrived, and takes the rest from the store", async () => {
    const { result } = renderHook(() => useCardValues("openai-stt", "stt"));
    act(() => void result.current.setValue("API_KEY", "s"));
    await act(async () => answer({ API_KEY: "", MODEL: "whisper-1" }));
    expect(result.current.values).toEqual({ API_KEY: "s", MODEL: "whisper-1" });
    act(() => void result.current.setValue("API_KEY", "sk"));
    expect(result.current.values).toEqual({ API_KEY: "sk", MODEL: "whisper-1" });
  });

  it("shows the stored values when nothing was typed", async () => {
    const { result } = renderHook(() => useCardValues("groq", "ai"));
    await act(async () => answer({ API_KEY: "stored" }));
    expect(result.current.values).toEqual({ API_KEY: "stored" });
  });
});
