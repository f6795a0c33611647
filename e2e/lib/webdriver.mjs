// A small WebDriver client for WebKitWebDriver driving the real ombrix binary.
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:net";
import { existsSync, mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The ids of a process's children. */
function children(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .map(Number);
  } catch {
    return []; // pgrep fails when there are none
  }
}

/** The ids of every process below `pid`. */
function descendants(pid) {
  return children(pid).flatMap((c) => [c, ...descendants(c)]);
}

export class Session {
  constructor(base, id, driver, home, ownsHome = true) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.home = home;
    /** False when the caller gave the home folder: it is left in place. */
    this.ownsHome = ownsHome;
  }

  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  /** Runs an async script in the page; `done` is the last argument. */
  async run(fn, ...args) {
    return this.runSource(fn.toString(), ...args);
  }

  /** Runs the function whose source text is `source` in the page. */
  async runSource(source, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${source})(...Array.from(arguments).slice(0, -1)))
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.message ? e.message : e) }));`;
    const out = await this.cmd("POST", "/execute/async", { script, args });
    if (out && "err" in out) throw new Error(out.err);
    return out?.ok;
  }

  /** Calls a core command from the page; resolves its answer or rejects with its error text. */
  invoke(cmd, args = {}) {
    return this.run(
      async (c, a) => {
        let answer;
        try {
          answer = await window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({ cmd: c, args: a }));
        } catch (e) {
          // The core's error text arrives written as JSON text (a string literal).
          const text = String(e?.message ?? e);
          let decoded;
          try {
            decoded = JSON.parse(text);
          } catch {
            throw e;
          }
          throw typeof decoded === "string" ? decoded : e;
        }
        return JSON.parse(answer);
      },
      cmd,
      args,
    );
  }

  async windowHandles() {
    return this.cmd("GET", "/window/handles");
  }

  async switchTo(handle) {
    return this.cmd("POST", "/window", { handle });
  }

  async url() {
    return this.cmd("GET", "/url");
  }

  /** The WebDriver id of the first element matching a CSS selector. */
  async find(css) {
    const el = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return Object.values(el)[0];
  }

  /** Types into an element as a user would ("\uE007" is Enter). */
  async type(css, text) {
    const id = await this.find(css);
    await this.cmd("POST", `/element/${id}/value`, { text, value: [...text] });
  }

  /** Presses and releases each key in turn at the focused element ("\uE004" is Tab, "\uE007" Enter). */
  async keys(...keys) {
    const actions = keys.flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    await this.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  async click(css) {
    const id = await this.find(css);
    await this.cmd("POST", `/element/${id}/click`, {});
  }

  /**
   * Waits until `fn` answers a true value in the page. While the bar still shows
   * its kept first frame (inert markup that React replaces) nothing counts.
   */
  async waitFor(fn, { timeout = 15000, interval = 100, args = [] } = {}) {
    const end = Date.now() + timeout;
    const source = `(...a) => !document.querySelector("[data-first-frame]") && (${fn.toString()})(...a)`;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.runSource(source, ...args);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(interval);
    }
    throw new Error(`waitFor timed out (last: ${last})`);
  }

  async close() {
    // The driver started the app; end both even when the driver does not.
    const appPids = children(this.driver.pid);
    // The app's web processes write their caches into the home folder until they end.
    const webPids = appPids.flatMap(descendants);
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" });
    } catch {}
    this.driver.kill("SIGTERM");
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once("exit", r)));
    for (const pid of appPids) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {}
      for (let i = 0; i < 100 && existsSync(`/proc/${pid}`); i++) await sleep(50);
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    for (let i = 0; i < 100 && webPids.some((pid) => existsSync(`/proc/${pid}`)); i++) await sleep(50);
    // Web processes may still be writing their caches for a moment: retry.
    if (this.ownsHome && !process.env.OMBRIX_KEEP_HOME)
      rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/**
 * Starts WebKitWebDriver and, through it, the app with a fresh HOME (its own
 * config, data and local storage). `home` reuses a folder from an earlier start.
 */
export async function startApp(options = {}) {
  try {
    return await startAppOnce(options);
  } catch (err) {
    // Now and then WebKitWebDriver hands out a session whose browser link is
    // already gone ("invalid session id" on the first script): start again once.
    if (!/invalid session id/.test(String(err?.message))) throw err;
    console.error("The app's WebDriver session was lost at start; starting again");
    return startAppOnce(options);
  }
}

async function startAppOnce({ home, env = {} } = {}) {
  const binary = process.env.OMBRIX_BINARY;
  if (!binary) throw new Error("OMBRIX_BINARY is not set");
  const port = await freePort();
  const appHome = home ?? mkdtempSync(join(tmpdir(), "ombrix-e2e-"));
  for (const d of [".config", ".local/share", ".cache"]) mkdirSync(join(appHome, d), { recursive: true });
  const driverEnv = {
    ...process.env,
    HOME: appHome,
    XDG_CONFIG_HOME: join(appHome, ".config"),
    XDG_DATA_HOME: join(appHome, ".local/share"),
    XDG_CACHE_HOME: join(appHome, ".cache"),
    ...env,
  };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: driverEnv,
    stdio: ["ignore", "inherit", "inherit"],
  });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) break;
    } catch {}
    await sleep(50);
  }
  const res = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args: ["--automation"] },
        },
      },
    }),
  });
  const json = await res.json();
  if (!res.ok) {
    driver.kill();
    throw new Error(`new session failed: ${JSON.stringify(json.value)}`);
  }
  const session = new Session(base, json.value.sessionId, driver, appHome, home === undefined);
  try {
    await session.cmd("POST", "/timeouts", { script: 30000 });
    // Started: the overlay's page has loaded and React has drawn the bar (it renders once the bar's chunk is in).
    await session.waitFor(
      () => document.readyState === "complete" && !!window.__ombrix && !!document.querySelector("[data-testid=app]"),
    );
  } catch (err) {
    // End the driver and the app it started, so a failed start never hangs the run.
    await session.close();
    throw err;
  }
  return session;
}

/** Loads the test build's probe page, which exposes the front end's modules as window.__ombrixE2E. */
export async function openProbe(session) {
  await session.cmd("POST", "/url", { url: "ombrix://localhost/e2e.html" });
  await session.waitFor(() => !!window.__ombrixE2E);
}
