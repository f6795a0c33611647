// An answer streamed from a loopback server speaking the OpenAI-style
// streaming format, sent by the web view's own fetch from our ombrix:// page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startApp, openProbe } from "../lib/webdriver.mjs";

let app;
let server;
let port;
const requests = [];

before(async () => {
  server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", async () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body });
      if (req.method === "OPTIONS") {
        res.writeHead(204).end();
        return;
      }
      // No CORS headers: the app must reach providers that send none.
      res.writeHead(200, { "content-type": "text/event-stream" });
      const pieces = ["Hel", "lo, ", "wörld", "!"];
      for (const p of pieces) {
        const line = `data: ${JSON.stringify({ choices: [{ delta: { content: p } }] })}\n\n`;
        // Split each event in two writes, in the middle of a line.
        res.write(line.slice(0, 9));
        await new Promise((r) => setTimeout(r, 20));
        res.write(line.slice(9));
      }
      res.end("data: [DONE]\n\n");
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
  app = await startApp();
  await openProbe(app);
});

after(async () => {
  await app?.close();
  server?.close();
});

test("an answer streams in pieces through the web view's fetch", async () => {
  const { pieces, error } = await app.run(async (p) => {
    const { functions, providers } = window.__ombrixE2E;
    const base = providers.AI_PROVIDERS.find((x) => x.id === "ollama");
    const provider = { ...base, curl: base.curl.replace("http://localhost:11434", `http://127.0.0.1:${p}`) };
    const out = [];
    try {
      for await (const piece of functions.fetchAIResponse({
        provider,
        selectedProvider: { provider: "ollama", variables: { API_KEY: "sk-e2e", MODEL: "m1" } },
        systemPrompt: "Be brief.",
        userMessage: "Say {{API_KEY}} literally",
        history: [],
      })) {
        out.push(piece);
      }
      return { pieces: out };
    } catch (e) {
      return { pieces: out, error: String(e) };
    }
  }, port);
  assert.equal(error, undefined);
  assert.equal(pieces.join(""), "Hello, wörld!");
  assert.ok(pieces.length >= 4);

  const post = requests.find((r) => r.method === "POST");
  assert.equal(post.url, "/v1/chat/completions");
  assert.equal(post.headers.authorization, "Bearer sk-e2e");
  const body = JSON.parse(post.body);
  assert.equal(body.model, "m1");
  // A placeholder typed by the user stays text; the key goes only where the template puts it.
  assert.match(JSON.stringify(body.messages), /Say \{\{API_KEY\}\} literally/);
  assert.doesNotMatch(JSON.stringify(body.messages), /sk-e2e/);
});
