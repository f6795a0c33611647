// A speech-to-text service on loopback in the style of OpenAI's
// /v1/audio/transcriptions: takes a multipart form with the clip as "file",
// answers {"text": …}. Every request is kept with its clip and the clip's WAV fields.
import { createServer } from "node:http";

function multipartParts(body, contentType) {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/.exec(contentType ?? "");
  if (!boundary) return [];
  const marker = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  const parts = [];
  let at = body.indexOf(marker);
  while (at >= 0) {
    const next = body.indexOf(marker, at + marker.length);
    if (next < 0) break;
    const part = body.subarray(at + marker.length + 2, next - 2); // between CRLFs
    const split = part.indexOf("\r\n\r\n");
    const head = part.subarray(0, split).toString("utf8");
    const name = /name="([^"]*)"/.exec(head)?.[1];
    const type = /content-type:\s*([^\r\n]+)/i.exec(head)?.[1];
    parts.push({ name, type, data: part.subarray(split + 4) });
    at = next;
  }
  return parts;
}

/** The fields of a 16-bit PCM WAV file, and how loud it is. */
export function describeWav(data) {
  if (data.length < 44 || data.toString("ascii", 0, 4) !== "RIFF") return null;
  let peak = 0;
  for (let i = 44; i + 1 < data.length; i += 2) peak = Math.max(peak, Math.abs(data.readInt16LE(i)));
  const rate = data.readUInt32LE(24);
  return {
    channels: data.readUInt16LE(22),
    rate,
    bits: data.readUInt16LE(34),
    seconds: data.readUInt32LE(40) / 2 / rate,
    peak,
  };
}

/**
 * Starts the service; `answer(n)` gives the text of the n-th request (from 1),
 * or null to take the clip and never answer.
 */
export async function startSttServer(answer = (n) => `dictated text number ${n}`) {
  const requests = [];
  /** Replies never sent; `closed` is set once the app gives one up. */
  const held = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      if (req.method === "OPTIONS") {
        res.writeHead(204).end();
        return;
      }
      const parts = multipartParts(Buffer.concat(chunks), req.headers["content-type"]);
      const file = parts.find((p) => p.name === "file");
      const fields = Object.fromEntries(parts.filter((p) => p.name !== "file").map((p) => [p.name, p.data.toString()]));
      requests.push({
        url: req.url,
        authorization: req.headers.authorization,
        fields,
        fileType: file?.type,
        wav: file ? describeWav(file.data) : null,
        file: file?.data ?? null,
      });
      const text = answer(requests.length);
      if (text === null) {
        const reply = { res, closed: false };
        res.on("close", () => (reply.closed = true));
        held.push(reply);
        return;
      }
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ text }));
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    requests,
    held,
    port: server.address().port,
    close: () => {
      for (const { res } of held) res.destroy();
      return new Promise((r) => server.close(r));
    },
  };
}
