// Build of the till pages: one HTML document per route, so that each page loads on its own from
// the program's page bundle (which has no server-side routing) as well as from the hosted app.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vitest/config";

const tillDir = dirname(fileURLToPath(import.meta.url));
const routesDir = join(tillDir, "routes");

/** Every `index.html` under routes/, keyed by its route ("sign-in/verify"). */
function routeDocuments(dir = routesDir): Record<string, string> {
  const documents: Record<string, string> = {};
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) Object.assign(documents, routeDocuments(path));
    else if (name === "index.html") documents[relative(routesDir, dir).replaceAll("/", "-")] = path;
  }
  return documents;
}

/**
 * Built pages are served from the program's own `bundle://` scheme, where CORS-mode module
 * fetches are not a given; the scripts are same-origin anyway, so the attribute only adds risk.
 */
function withoutCrossorigin(): Plugin {
  return {
    name: "quorvia-without-crossorigin",
    enforce: "post",
    transformIndexHtml: { order: "post", handler: (html) => html.replace(/\s+crossorigin(=(""|"[^"]*"))?/g, "") },
  };
}

/** The program's version: the CMake project version, the one place it is written. */
function projectVersion(): string {
  const cmake = readFileSync(join(tillDir, "../../CMakeLists.txt"), "utf8");
  const version = /^project\(quorvia VERSION ([0-9.]+)\b/m.exec(cmake)?.[1];
  if (!version) throw new Error("CMakeLists.txt states no project version");
  return version;
}

/**
 * Where the pages are built and the values built into them. Each CMake build folder builds its
 * own pages with its own settings (bundler/till_pages.mjs) and passes them here; the page tests
 * run with the test and demo build's values.
 */
function buildSettings(command: "build" | "serve") {
  const env = process.env;
  if (command === "build") {
    const missing = ["QUORVIA_PAGES_OUT_DIR", "QUORVIA_API_URL", "QUORVIA_RELEASE_TAG"].filter((name) => !env[name]);
    if (missing.length > 0) {
      throw new Error(`The till pages are built by CMake into each build folder: run "make pages" (${missing.join(", ")} not given).`);
    }
  }
  return {
    outDir: env.QUORVIA_PAGES_OUT_DIR,
    define: {
      __QUORVIA_API_URL__: JSON.stringify(env.QUORVIA_API_URL || "http://localhost:3001"),
      __QUORVIA_RELEASE_TAG__: JSON.stringify(env.QUORVIA_RELEASE_TAG || `desktop-production-${projectVersion()}`),
    },
  };
}

export default defineConfig(({ command }) => {
  const settings = buildSettings(command);
  return {
    root: routesDir,
    base: "/",
    cacheDir: join(tillDir, "../../node_modules/.vite/till"),
    publicDir: false,
    // The PIN check's Argon2 WebAssembly is built into its script (`?inline`): no fetch, which the
    // content policy and the page tests would each make harder.
    assetsInclude: ["**/*.wasm"],
    define: settings.define,
    plugins: [react(), withoutCrossorigin()],
    build: {
      outDir: settings.outDir,
      emptyOutDir: true,
      // The program's content policy allows no inline script; keep every script in a file.
      modulePreload: { polyfill: false },
      assetsInlineLimit: 0,
      rollupOptions: { input: routeDocuments() },
    },
    test: {
      dir: tillDir,
      include: ["lib/**/*.test.{ts,tsx}", "routes/**/*.test.{ts,tsx}"],
      environment: "jsdom",
      setupFiles: [resolve(tillDir, "lib/test/setup.ts")],
      restoreMocks: true,
      testTimeout: 20000,
      unstubGlobals: true,
    },
  };
});
