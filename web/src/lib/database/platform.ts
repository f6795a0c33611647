export type Platform = "windows" | "macos" | "linux";

interface NavigatorWithHints {
  userAgentData?: { platform?: string };
  platform?: string;
}

/** The platform the web view reports: its client hints when offered, else its older platform field. */
export function getPlatform(): Platform {
  const nav = (typeof navigator === "undefined" ? {} : navigator) as NavigatorWithHints;
  const text = (nav.userAgentData?.platform || nav.platform || "").toLowerCase();
  if (text.includes("mac")) return "macos";
  if (text.includes("win")) return "windows";
  return "linux";
}

export function isMacOS(): boolean {
  return getPlatform() === "macos";
}
