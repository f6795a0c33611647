// Images attached to a question: read from files, pastes and screenshots into
// attachment records, within the attachment limit.
import { MAX_FILES } from "@/config/constants";
import type { AttachedFile } from "@/lib/database";

/** A file's bytes as bare standard Base64 (the part of its data URL after the first comma). */
export function readFileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("Failed to read file"));
    reader.readAsDataURL(file);
  });
}

let lastAttachmentTime = 0;
/** The time of attaching in ms; attachments made within one millisecond still get distinct ids. */
function attachmentTime(): number {
  lastAttachmentTime = Math.max(Date.now(), lastAttachmentTime + 1);
  return lastAttachmentTime;
}

export async function fileAttachment(file: File): Promise<AttachedFile> {
  const base64 = await readFileAsBase64(file);
  return { id: `${attachmentTime()}`, name: file.name, type: file.type, base64, size: file.size };
}

/** A screenshot (bare Base64 PNG) as an attachment; its size is the length of the Base64 text. */
export function screenshotAttachment(base64: string): AttachedFile {
  const now = attachmentTime();
  return { id: `${now}`, name: `screenshot_${now}.png`, type: "image/png", base64, size: base64.length };
}

/** The images that still fit beside `count` attachments, in order. */
export function imagesThatFit<T extends { type: string }>(files: readonly T[], count: number): T[] {
  return files.filter((f) => f.type.startsWith("image/")).slice(0, Math.max(0, MAX_FILES - count));
}

/** Reads the images of `files` that fit beside `count` attachments; an unreadable one is logged and skipped. */
export async function readImages(files: readonly File[], count: number): Promise<AttachedFile[]> {
  const read = await Promise.all(
    imagesThatFit(files, count).map((file) =>
      fileAttachment(file).catch((err) => {
        console.error("Failed to process file:", err);
        return null;
      }),
    ),
  );
  return read.filter((a): a is AttachedFile => a !== null);
}

/** The image files of a paste, in order. */
export function pastedImages(data: DataTransfer | null): File[] {
  return Array.from(data?.items ?? [])
    .filter((item) => item.kind === "file" && item.type.startsWith("image/"))
    .map((item) => item.getAsFile())
    .filter((f): f is File => f !== null);
}
