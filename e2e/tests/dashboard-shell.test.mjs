// The dashboard window: opened from the bar, the sidebar, its routes and the
// version label, and its smallest size.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { DASHBOARD_TITLE, goTo, openDashboard, screenshot, shownDashboard } from "../lib/dashboard.mjs";
import { geometry, managedWindow, pollUntil, xdotool } from "../lib/xwindow.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("the bar's dashboard button shows the dashboard window, which opens at /chats with the sidebar and the version", async () => {
  // The window is made at start, hidden, and the bar shows it.
  await app.waitFor(() => !!document.querySelector("[aria-label='Open dashboard']"));
  assert.equal(shownDashboard(), null);
  await app.run(() => document.querySelector("[aria-label='Open dashboard']").click());
  const id = await managedWindow(DASHBOARD_TITLE);
  const { WIDTH, HEIGHT } = geometry(id);
  assert.ok(WIDTH >= 800 && HEIGHT >= 600, `dashboard is ${WIDTH}x${HEIGHT}`);
  await openDashboard(app);

  assert.equal(await app.run(() => location.pathname), "/chats");
  const version = await app.waitFor(() => {
    const t = document.querySelector("[data-testid=app-version]")?.textContent;
    return t && t !== "v" ? t : null;
  });
  assert.match(version, /^v\d+\.\d+\.\d+$/);
});

test("every menu entry leads to its page and stays highlighted there", async () => {
  for (const [label, path] of [
    ["System prompts", "/system-prompts"],
    ["Voice-to-Text", "/voice-to-text"],
    ["Providers", "/providers"],
    ["Chats", "/chats"],
  ]) {
    await app.waitFor(
      (l) => {
        const button = [...document.querySelectorAll("nav button")].find((b) => b.textContent === l);
        button?.click();
        return !!button;
      },
      { args: [label] },
    );
    await app.waitFor((p) => location.pathname === p, { args: [path] });
    // A page that reads the keyring when it opens may commit after the path changes.
    await app.waitFor((l) => document.querySelector("nav [aria-current=page]")?.textContent === l, { args: [label] });
    assert.equal(await app.run(() => document.querySelectorAll("nav [aria-current=page]").length), 1);
  }
  await goTo(app, "/cloak");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Cloak");
  await screenshot(app, "dashboard-shell");
  // A page with cards and wrapped texts in the dark theme, kept for a look.
  await goTo(app, "/voice-to-text");
  await app.waitFor(() => document.querySelector("main h2")?.textContent === "Voice-to-Text");
  const theme = (t) =>
    app.run((name) => {
      document.documentElement.classList.remove("light", "dark");
      document.documentElement.classList.add(name);
    }, t);
  await theme("dark");
  await screenshot(app, "dashboard-voice-to-text-dark");
  await theme("light");
});

test("each page's heading starts near the window's top edge; what reaches into the drag strip stays clickable", async () => {
  for (const [path, heading] of [
    ["/chats", "All conversations"],
    ["/providers", "Providers"],
    ["/settings", "Settings"],
    ["/dashboard", "Setup"],
  ]) {
    await goTo(app, path);
    await app.waitFor((h) => document.querySelector("main h2")?.textContent === h, { args: [heading] });
    const layout = await app.run(() => {
      const strip = document.querySelector("[data-drag-region]").getBoundingClientRect();
      const top = document.querySelector("main h2").getBoundingClientRect().top;
      return { stripHeight: strip.height, stripWidth: strip.width, headingTop: top, width: window.innerWidth };
    });
    assert.equal(layout.stripHeight, 40);
    assert.equal(layout.stripWidth, layout.width);
    assert.ok(
      layout.headingTop <= 16,
      `${path}: the heading starts ${layout.headingTop} px below the window's top edge`,
    );
  }
  // On the providers page the header's button and the sidebar's header lie where the strip is, above it.
  await goTo(app, "/providers");
  await app.waitFor(() => document.querySelector("main h2")?.textContent === "Providers");
  const hits = await app.run(() => {
    const at = (el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, hit: el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + 4)) };
    };
    const add = [...document.querySelectorAll("main button")].find((b) => b.textContent.includes("Add Provider"));
    const logo = document.querySelector("[data-testid=sidebar] button");
    const title = document.querySelector("main h2").getBoundingClientRect();
    return {
      add: at(add),
      logo: at(logo),
      // Elsewhere in the strip, over the heading's text, a press drags the window.
      overTitle: document.elementFromPoint(title.left + 10, title.top + 4)?.hasAttribute("data-drag-region") ?? false,
    };
  });
  assert.ok(hits.add.top < 40 && hits.add.hit, `the Add Provider button (top ${hits.add.top}) is covered by the strip`);
  assert.ok(hits.logo.top < 40 && hits.logo.hit, `the sidebar's header (top ${hits.logo.top}) is covered by the strip`);
  assert.ok(hits.overTitle, "the strip over the heading's text drags the window");
  await app.click("[data-testid=sidebar] button");
  await app.waitFor(() => location.pathname === "/dashboard");
  await goTo(app, "/settings");
  await app.waitFor(() => document.querySelector("main h2")?.textContent === "Settings");
  await screenshot(app, "dashboard-settings-top");
});

test("the window cannot be made smaller than 800 x 600 and its pages fit at that size", async () => {
  const id = shownDashboard();
  const resized = (w, h) => {
    xdotool("windowsize", id, w, h);
    // Answers the size once the window manager has dealt with the request.
    return pollUntil(
      () => {
        const g = geometry(id);
        return g.WIDTH !== last.WIDTH || g.HEIGHT !== last.HEIGHT ? (last = g) : null;
      },
      { timeout: 5000 },
    );
  };
  let last = geometry(id);
  assert.ok(await resized(1000, 700), "the window grows");
  // The window manager keeps the size hints: asked for less, the window stops at its minimum.
  const smallest = await resized(500, 400);
  assert.deepEqual([smallest.WIDTH, smallest.HEIGHT], [800, 600]);
  assert.deepEqual(
    await app.waitFor(() => window.innerWidth === 800 && [window.innerWidth, window.innerHeight]),
    [800, 600],
  );
  for (const path of ["/chats", "/system-prompts", "/settings", "/providers"]) {
    await goTo(app, path);
    await app.waitFor((p) => location.pathname === p && !!document.querySelector("main h2"), { args: [path] });
    // Nothing sticks out of the window sideways: the page scrolls only downwards, inside its column.
    const overflow = await app.run(() => ({
      page: document.documentElement.scrollWidth - window.innerWidth,
      main: document.querySelector("main").scrollWidth - document.querySelector("main").clientWidth,
    }));
    assert.deepEqual(overflow, { page: 0, main: 0 }, path);
  }
});
