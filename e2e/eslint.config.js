// Lint of the end-to-end tests, their helpers and the benches: plain Node
// modules, checked with ESLint's recommended rules. They run under Node and
// hand functions to the page (WebDriver runs them there), so both Node's and
// the browser's globals are known. Nothing is installed here: the front end's
// ESLint runs it from this folder (scripts/test),
//   cd e2e && ../web/node_modules/.bin/eslint --max-warnings=0 .
// and this file takes its rule sets from the front end's packages.
import { createRequire } from "node:module";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const js = require("@eslint/js");
const globals = require("globals");

export default [
  {
    files: ["**/*.{js,mjs}"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: { ...globals.node, ...globals.browser } },
    rules: {
      ...js.configs.recommended.rules,
      // Clean-up steps try their best and go on: an empty catch there is meant.
      "no-empty": ["error", { allowEmptyCatch: true }],
    },
  },
];
