#!/usr/bin/env node
// Builds the till pages into one build folder with that build's settings: type-check, then Vite.
// Run by CMake (bundler/CMakeLists.txt), never by hand:
//
//   QUORVIA_API_URL=... QUORVIA_RELEASE_TAG=... node bundler/till_pages.mjs --out build/pages/till/dist
//
// A build is kept in node_modules/.cache/quorvia-till-pages under a hash of everything it is made
// from (the page sources, the locked packages, the settings and this script), so a second build
// folder with the same settings (the sanitizer build beside the test build) copies the pages
// instead of building them again. A different setting or any changed source gives a new hash.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, utimesSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const TILL = join(ROOT, "pages/till");
const CACHE = join(ROOT, "node_modules/.cache/quorvia-till-pages");
const SETTINGS = ["QUORVIA_API_URL", "QUORVIA_RELEASE_TAG"];
const KEPT_BUILDS = 4;
const NOT_SOURCES = new Set(["dist", "node_modules"]);

function sourceFiles(dir = TILL) {
  const files = [];
  for (const name of readdirSync(dir).sort()) {
    if (dir === TILL && NOT_SOURCES.has(name)) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...sourceFiles(path));
    else files.push(path);
  }
  return files;
}

/** The hash of every input of a build: file names and contents, then the settings. */
export function buildKey(settings) {
  const hash = createHash("sha256");
  const inputs = [...sourceFiles(), join(ROOT, "package.json"), join(ROOT, "package-lock.json"), fileURLToPath(import.meta.url)];
  for (const path of inputs) {
    hash.update(relative(ROOT, path).split(sep).join("/") + "\0");
    hash.update(readFileSync(path));
    hash.update("\0");
  }
  for (const name of SETTINGS) hash.update(`${name}=${settings[name]}\0`);
  return hash.digest("hex").slice(0, 32);
}

function run(args, env) {
  const result = spawnSync(process.execPath, args, { cwd: ROOT, env, stdio: "inherit" });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

function buildInto(folder, settings) {
  const env = { ...process.env, ...settings, QUORVIA_PAGES_OUT_DIR: folder };
  run([join(ROOT, "node_modules/typescript/bin/tsc"), "-p", TILL], env);
  run([join(ROOT, "node_modules/vite/bin/vite.js"), "build", "--config", join(TILL, "vite.config.ts"), "--logLevel", "warn"], env);
}

/** Keeps the most recently used builds, and removes what an interrupted build left an hour ago. */
function prune() {
  const entries = readdirSync(CACHE).map((name) => ({ name, path: join(CACHE, name), used: statSync(join(CACHE, name)).mtimeMs }));
  const finished = entries.filter((entry) => !entry.name.includes(".building-")).sort((a, b) => b.used - a.used);
  const abandoned = entries.filter((entry) => entry.name.includes(".building-") && entry.used < Date.now() - 3_600_000);
  for (const entry of [...finished.slice(KEPT_BUILDS), ...abandoned]) rmSync(entry.path, { recursive: true, force: true });
}

function main() {
  const { values } = parseArgs({ options: { out: { type: "string" } } });
  const missing = SETTINGS.filter((name) => !process.env[name]);
  if (!values.out || missing.length > 0) {
    console.error(`usage: ${SETTINGS.map((name) => `${name}=...`).join(" ")} node bundler/till_pages.mjs --out DIR`);
    process.exit(2);
  }
  const settings = Object.fromEntries(SETTINGS.map((name) => [name, process.env[name]]));
  const kept = join(CACHE, buildKey(settings));
  if (!existsSync(kept)) {
    mkdirSync(CACHE, { recursive: true });
    const building = `${kept}.building-${process.pid}`;
    rmSync(building, { recursive: true, force: true });
    buildInto(building, settings);
    try {
      renameSync(building, kept);
    } catch {
      rmSync(building, { recursive: true, force: true }); // another build folder finished it first
    }
  } else {
    console.log(`Till pages: the same sources and settings were built before; copying them.`);
  }
  const now = new Date();
  utimesSync(kept, now, now);
  rmSync(values.out, { recursive: true, force: true });
  cpSync(kept, values.out, { recursive: true });
  prune();
}

if (import.meta.url === `file://${process.argv[1]}`) main();
