import { describe, expect, it } from "vitest";
import { parseCurl } from "@/lib/curl";
import { buildAiCurl, buildSttCurl, checkBaseUrl } from "./templates";
import { extractConfigurableVars, getProviderDisplayName, getVarLabel } from "./variables";

describe("base address of a custom provider", () => {
  it.each([
    ["  https://api.example.com/v1/  ", "https://api.example.com/v1"],
    ["http://127.0.0.1:8080", "http://127.0.0.1:8080"],
    ["https://host/v1///", "https://host/v1"],
  ])("accepts %j as %j", (typed, url) => {
    expect(checkBaseUrl(typed)).toEqual({ ok: true, url });
  });

  it.each([
    ["", "Enter the provider's base URL"],
    ["   ", "Enter the provider's base URL"],
    ["https://api.example.com/v1 -d x", "The URL must not contain blanks, quotes or backslashes"],
    ['https://host/v1" -H "x', "The URL must not contain blanks, quotes or backslashes"],
    ["https://host/v1'", "The URL must not contain blanks, quotes or backslashes"],
    ["https://host\\v1", "The URL must not contain blanks, quotes or backslashes"],
    ["api.example.com/v1", "Enter a full URL such as https://api.example.com/v1"],
    ["file:///etc/passwd", "The URL must start with http:// or https://"],
    ["ftp://host/v1", "The URL must start with http:// or https://"],
    ["https://host/{{API_KEY}}", "The URL must not contain braces"],
    ["https://host/v1?api-version=2", "The URL must not contain a query (?) or fragment (#)"],
    ["https://host/v1#top", "The URL must not contain a query (?) or fragment (#)"],
  ])("refuses %j", (typed, error) => {
    expect(checkBaseUrl(typed)).toEqual({ ok: false, error });
  });
});

describe("generated templates", () => {
  it.each([
    ["openai", "https://h/v1", "https://h/v1/chat/completions"],
    ["anthropic", "https://h", "https://h/v1/messages"],
    ["anthropic", "https://h/v1", "https://h/v1/messages"],
    ["anthropic", "https://h/v1/", "https://h/v1/messages"],
    ["openai", "https://h/v1/", "https://h/v1/chat/completions"],
  ] as const)("%s on %s sends to %s and parses with the user's placeholders", (format, base, url) => {
    const curl = buildAiCurl(format, base);
    expect(parseCurl(curl).url).toBe(url);
    expect(extractConfigurableVars(curl)).toEqual(["API_KEY", "MODEL"]);
  });

  it("builds a speech-to-text template that parses", () => {
    const curl = buildSttCurl("http://127.0.0.1:9/v1/audio/transcriptions");
    expect(parseCurl(curl).url).toBe("http://127.0.0.1:9/v1/audio/transcriptions");
    expect(extractConfigurableVars(curl)).toEqual(["API_KEY", "MODEL"]);
  });
});

describe("placeholder names", () => {
  it("labels and display names", () => {
    expect(getVarLabel("API_KEY")).toBe("API Key");
    expect(getVarLabel("ACCOUNT_ID")).toBe("ACCOUNT ID");
    expect(getProviderDisplayName("elevenlabs-stt")).toBe("Elevenlabs Stt");
    expect(extractConfigurableVars("{{MODEL}} {{TEXT}} {{PROJECT_ID}} {{MODEL}}")).toEqual(["MODEL", "PROJECT_ID"]);
  });
});
