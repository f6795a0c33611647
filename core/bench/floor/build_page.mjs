// Bundles the floor's React page (react_page.js) into one classic script for
// webkit_floor to put inline into its page, minified:
//   react  — react and react-dom's production builds, from the front end's packages;
//   preact — the same page on Preact's React layer (preact/compat), from the
//            packages of this folder (package.json here; the product does not use them).
//
//   node build_page.mjs react|preact <web folder> <output .js>
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [flavor, web, out] = process.argv.slice(2);
if (!["react", "preact"].includes(flavor) || !web || !out) {
  console.error("usage: node build_page.mjs react|preact <web folder> <output .js>");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const fromWeb = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(fromWeb.resolve("vite")).href);

const alias =
  flavor === "react"
    ? [
        { find: /^react$/, replacement: fromWeb.resolve("react") },
        { find: /^react-dom\/client$/, replacement: fromWeb.resolve("react-dom/client") },
      ]
    : [
        { find: /^react$/, replacement: "preact/compat" },
        { find: /^react-dom\/client$/, replacement: "preact/compat/client" },
      ];
const result = await build({
  configFile: false,
  root: here,
  logLevel: "warn",
  mode: "production",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  resolve: { alias },
  build: {
    write: false,
    target: "es2022",
    minify: true,
    lib: { entry: join(here, "react_page.js"), formats: ["iife"], name: "floorPage", fileName: () => "page.js" },
  },
});
const chunks = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output).filter((o) => o.type === "chunk");
if (chunks.length !== 1) throw new Error(`expected one script, got ${chunks.length}`);
// Inline in HTML, "</script" would end the script element; "<\/" reads the same in JS strings and patterns.
writeFileSync(out, chunks[0].code.replaceAll("</script", "<\\/script"));
