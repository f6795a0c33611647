import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Provider } from "@/config/providers";
import { installFakeCore, type FakeCore } from "@/lib/core/fake";
import {
  INVALID_PROVIDER_SELECTED,
  NO_PROVIDER_SELECTED,
  requestProviders,
  selectedProviderRecord,
} from "./request-providers";

const ALL = [{ id: "openai" }, { id: "claude" }] as Provider[];
let fake: FakeCore;
beforeEach(() => {
  localStorage.clear();
  fake = installFakeCore("main");
  // Each provider's variables name it, so the test sees whose were read.
  fake.handle("plugin:credentials|get", ({ name }) => JSON.stringify({ API_KEY: `key of ${String(name)}` }));
});
afterEach(() => fake.uninstall());

describe("the providers an AI request names", () => {
  it("finds the selected provider or says why there is none", () => {
    expect(selectedProviderRecord({ provider: "claude", variables: {} }, ALL)).toBe(ALL[1]);
    expect(selectedProviderRecord({ provider: "", variables: {} }, ALL)).toBe(NO_PROVIDER_SELECTED);
    expect(selectedProviderRecord({ provider: "gone", variables: {} }, ALL)).toBe(INVALID_PROVIDER_SELECTED);
  });

  it.each([
    ["the setting is off", "false", "claude", true, undefined],
    ["there are no images", "true", "claude", false, undefined],
    ["the image provider is not known", "true", "gone", true, undefined],
    ["images go to the chosen image provider", "true", "claude", true, "claude"],
  ])("%s", async (_, setting, imageId, withImages, expected) => {
    localStorage.setItem("use_different_image_model", setting);
    localStorage.setItem("curl_selected_image_provider", JSON.stringify({ provider: imageId, variables: {} }));
    const r = await requestProviders(ALL[0], ALL, withImages);
    expect(r.provider).toBe(ALL[0]);
    expect(r.selectedProvider?.provider).toBe("openai");
    expect(r.selectedProvider?.variables.API_KEY).toMatch(/openai/);
    expect(r.imageProvider?.id).toBe(expected);
    expect(r.selectedImageProvider?.provider).toBe(expected);
    if (expected) expect(r.selectedImageProvider?.variables.API_KEY).toMatch(/claude/);
  });
});
