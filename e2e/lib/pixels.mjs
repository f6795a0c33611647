// A window's own pixels, read through X with the alpha channel (tools/window_grab).
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The X id of the shown window titled `title`. */
export function windowId(title) {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" })
    .split("\n")
    .filter(Boolean);
  if (ids.length !== 1) throw new Error(`expected one window "${title}", found ${ids.length}`);
  return ids[0];
}

/** Grabs the window: { width, height, data } with data as RGBA bytes, row by row. */
export function grab(id) {
  const tool = join(dirname(process.env.OMBRIX_BINARY), "window_grab");
  const pam = execFileSync(tool, [String(id)], { maxBuffer: 256 << 20 });
  const end = pam.indexOf("ENDHDR\n");
  const header = pam.subarray(0, end).toString();
  const field = (name) => Number(new RegExp(`${name} (\\d+)`).exec(header)[1]);
  return { width: field("WIDTH"), height: field("HEIGHT"), data: pam.subarray(end + 7) };
}

/** Grabs until two grabs `gap` ms apart are the same: the window has finished painting. */
export async function grabSettled(id, { gap = 150, timeout = 10000 } = {}) {
  const end = Date.now() + timeout;
  let last = grab(id);
  while (Date.now() < end) {
    await sleep(gap);
    const next = grab(id);
    if (next.data.equals(last.data)) return next;
    last = next;
  }
  throw new Error("the window kept changing");
}

export const pixel = (img, x, y) => [...img.data.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 4)];

/** Pixels that differ between two grabs of one size, and the largest channel difference. */
export function diff(a, b) {
  if (a.width !== b.width || a.height !== b.height) return { count: Infinity, max: Infinity };
  let count = 0;
  let max = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let d = 0;
    for (let c = 0; c < 4; c++) d = Math.max(d, Math.abs(a.data[i + c] - b.data[i + c]));
    if (d > 0) count++;
    max = Math.max(max, d);
  }
  return { count, max };
}

/** Writes a grab as a PNG next to the other test artefacts, when OMBRIX_E2E_ARTIFACTS is set. */
export function keep(img, name) {
  const dir = process.env.OMBRIX_E2E_ARTIFACTS;
  if (!dir) return;
  const header = `P7\nWIDTH ${img.width}\nHEIGHT ${img.height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
  execFileSync("convert", ["pam:-", join(dir, `${name}.png`)], {
    input: Buffer.concat([Buffer.from(header), img.data]),
  });
}
