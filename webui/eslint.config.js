// The front end's linter: a few rules that each catch a real fault. The layout is prettier's (.prettierrc.json).
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { noImportCycle } from "./lint/no_import_cycle.js";

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: {
      parser: tseslint.parser,
      // The type-aware rules (floating promises) read the project's own tsconfig.json.
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: {
      "@typescript-eslint": tseslint.plugin,
      "react-hooks": reactHooks,
      pennyvale: { rules: { "no-import-cycle": noImportCycle } },
    },
    rules: {
      // A leading underscore marks a parameter a signature needs but the body does not.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
      // A promise nobody awaits or catches loses its failure; `void` says it is let go on purpose.
      "@typescript-eslint/no-floating-promises": "error",
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Modules that reach each other through their imports, types included (lint/no_import_cycle.js).
      "pennyvale/no-import-cycle": "error",
    },
  },
);
