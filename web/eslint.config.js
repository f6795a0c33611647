// Lint of the front end: TypeScript's recommended rules and React's rules of
// hooks (hooks called unconditionally, effect dependencies complete); core
// commands named only in src/lib/core.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "dist-*", "node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // As TypeScript's own check: a leading underscore marks a name left unused on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        {
          argsIgnorePattern: "^_",
          varsIgnorePattern: "^_",
          destructuredArrayIgnorePattern: "^_",
          ignoreRestSiblings: true,
        },
      ],
    },
  },
  {
    // src/lib/core is the one door to the core: a command is named only there,
    // behind a typed function, so the names can be checked against the core's tables.
    files: ["**/*.{ts,tsx}"],
    // src/e2e hands the whole door to the end-to-end tests, which drive the real core.
    ignores: ["src/lib/core/**", "src/e2e/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "CallExpression[callee.name='invoke'][arguments.0.type=/^(Literal|TemplateLiteral)$/]",
          message: "Call the core through the typed functions of src/lib/core, not invoke with a command name.",
        },
        {
          selector: "CallExpression[callee.property.name='invoke'][arguments.0.type=/^(Literal|TemplateLiteral)$/]",
          message: "Call the core through the typed functions of src/lib/core, not invoke with a command name.",
        },
      ],
      "no-restricted-imports": [
        "error",
        {
          paths: [
            {
              name: "@/lib/core",
              importNames: ["invoke"],
              message: "Call the core through the typed functions of src/lib/core.",
            },
          ],
        },
      ],
    },
  },
);
