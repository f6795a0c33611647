// A loopback server that acts as an OpenAI-style AI provider.
import { createServer } from "node:http";

/** One server-sent event carrying a piece of answer text. */
export const sseChunk = (text) =>
  `data: ${JSON.stringify({ object: "chat.completion.chunk", choices: [{ delta: { content: text } }] })}\n\n`;

/** The text of a chat message's content (a text or a list of parts). */
export const textOf = (content) =>
  typeof content === "string"
    ? content
    : content
        .filter((p) => p.type === "text")
        .map((p) => p.text)
        .join("");

/**
 * Starts the server. `reply(res, body)` answers each POST; the server has
 * already read and parsed its JSON body, and answers the CORS preflight.
 * Answers { port, requests (the parsed bodies, in order), close }.
 */
export async function startAIServer(reply) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", async () => {
      if (req.method === "OPTIONS") {
        res.writeHead(204, {
          "access-control-allow-origin": "*",
          "access-control-allow-headers": "*",
          "access-control-allow-methods": "POST",
        });
        res.end();
        return;
      }
      if (req.method !== "POST") {
        // The providers page asks for the model list: there is none.
        res.writeHead(404, { "access-control-allow-origin": "*" });
        res.end();
        return;
      }
      const parsed = JSON.parse(body);
      requests.push(parsed);
      await reply(res, parsed);
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  // Closing also ends open connections, so nothing keeps the test process alive.
  const close = () => {
    server.close();
    server.closeAllConnections();
  };
  return { port: server.address().port, requests, close };
}

/** Starts an event stream and writes `pieces` as answer text, `gap` ms apart, then the end marker. */
export async function streamAnswer(res, pieces, gap = 40) {
  res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
  for (const p of pieces) {
    res.write(sseChunk(p));
    await new Promise((r) => setTimeout(r, gap));
  }
  res.end("data: [DONE]\n\n");
}
