import type { AttachedFile } from "@/lib/database";

/** A file's bytes as bare standard Base64 (the part of its data URL after the first comma). */
export function readFileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("The file cannot be read"));
    reader.readAsDataURL(file);
  });
}

/** Attaches images of `files` in order while fewer than `max` are attached in total; skips unreadable ones. */
export async function attachImages(files: readonly File[], alreadyAttached: number, max: number): Promise<AttachedFile[]> {
  const taken: AttachedFile[] = [];
  for (const file of files) {
    if (!file.type.startsWith("image/")) continue;
    if (alreadyAttached + taken.length >= max) break;
    try {
      const base64 = await readFileAsBase64(file);
      const now = Date.now();
      taken.push({ id: String(now + taken.length), name: file.name, type: file.type, base64, size: file.size });
    } catch (err) {
      console.error("Failed to process file:", err);
    }
  }
  return taken;
}
