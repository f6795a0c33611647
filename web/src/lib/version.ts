// The program's update check: the version manifest and the comparison of dotted versions.
import { bridgeFetch } from "@/lib/core";
import { getAppVersion } from "@/lib/storage/app-version";

/** The address of the version manifest, a build setting (the environment variable VITE_VERSION_URL when the front end is built). */
export const VERSION_URL: string =
  import.meta.env.VITE_VERSION_URL || "https://raw.githubusercontent.com/kestrelwood/ombrix/main/version.json";

export interface UpdateManifest {
  version: string;
  download_url: string;
  [field: string]: unknown;
}

function versionPieces(text: string): number[] {
  return text.split(".").map((piece) => (/^\d+$/.test(piece) ? Number.parseInt(piece, 10) : 0));
}

/** True when `candidate` is a newer dotted version than `current`; a piece that is not a plain number counts as 0. */
export function isNewerVersion(candidate: string, current: string): boolean {
  const a = versionPieces(candidate);
  const b = versionPieces(current);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

/** Only https addresses are fetched or opened. */
export function isHttpsUrl(text: unknown): text is string {
  if (typeof text !== "string") return false;
  try {
    return new URL(text).protocol === "https:";
  } catch {
    return false;
  }
}

/** The manifest when it announces a newer version with an https download link, else null. Never fails. */
export async function checkForUpdate(url: string = VERSION_URL): Promise<UpdateManifest | null> {
  try {
    const current = await getAppVersion();
    if (current === "Unknown" || !isHttpsUrl(url)) return null;
    const response = await bridgeFetch(url, { method: "GET" });
    const manifest = (await response.json()) as Partial<UpdateManifest> | null;
    if (!manifest || typeof manifest !== "object") return null;
    const { version, download_url } = manifest;
    if (typeof version !== "string" || version === "" || !isHttpsUrl(download_url)) return null;
    return isNewerVersion(version, current) ? (manifest as UpdateManifest) : null;
  } catch {
    return null;
  }
}
