// Another X client with a focused text field (core/tests/tools/text_field.cpp),
// for checking what the app pastes into other applications.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startTextField() {
  const binary = join(dirname(process.env.OMBRIX_BINARY), "tests", "e2e_text_field");
  const child = spawn(binary, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  let pending = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    const parts = pending.split("\n");
    pending = parts.pop();
    lines.push(...parts);
  });
  const field = {
    lines,
    /** Waits for a line that `match` accepts; answers it. */
    async waitForLine(match, timeout = 15000) {
      const end = Date.now() + timeout;
      while (Date.now() < end) {
        const found = lines.find(match);
        if (found !== undefined) return found;
        if (child.exitCode !== null) throw new Error(`the text field exited (${child.exitCode})`);
        await sleep(50);
      }
      throw new Error(`no such line from the text field; it said: ${JSON.stringify(lines)}`);
    },
    /** The field's current content. */
    text() {
      const last = [...lines].reverse().find((l) => l.startsWith("text: "));
      return last === undefined ? "" : last.slice(6);
    },
    /** What the clipboard holds, as this client reads it. */
    async clipboard() {
      const before = lines.length;
      child.stdin.write("clipboard\n");
      const end = Date.now() + 10000;
      while (Date.now() < end) {
        const line = lines.slice(before).find((l) => l.startsWith("clipboard: "));
        if (line !== undefined) return line.slice(11);
        await sleep(50);
      }
      throw new Error("the text field did not read the clipboard");
    },
    /**
     * Waits until the field has handled the keys the X server sent it before this
     * call, a paste they make included. A paste asks the clipboard's owner for its
     * text, and the owner answers in the order asked: keys still unread when the
     * first read began are handled while it waits, so their paste asks before the
     * second read does, and its text is in once that read is back.
     */
    async settled() {
      await field.clipboard();
      await field.clipboard();
    },
    async close() {
      if (child.exitCode !== null) return;
      child.stdin.end();
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
    },
  };
  await field.waitForLine((l) => l === "focused");
  return field;
}
