// Only in test builds: hands the front end's modules to the end-to-end tests,
// which drive them inside the real app.
import * as audio from "@/lib/audio";
import * as core from "@/lib/core";
import * as database from "@/lib/database";
import * as functions from "@/lib/functions";
import * as shortcuts from "@/lib/shortcuts";
import * as storage from "@/lib/storage";
import * as providers from "@/config/providers";

declare global {
  interface Window {
    __ombrixE2E?: Record<string, unknown>;
  }
}

window.__ombrixE2E = { audio, core, database, functions, shortcuts, storage, providers };
