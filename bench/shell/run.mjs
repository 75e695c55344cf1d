#!/usr/bin/env node
// Start-up and bridge benchmarks, each side by side with a bare WebKitGTK window in one run.
//
//   node bench/shell/run.mjs [rounds] [--startup-only | --bridge-only]
//                                          (needs a display; `make bench` provides one)
//
// Start-up: from exec to the start page running its first request (its probe of the hosted app,
// which a loopback listener here receives and never answers), and the whole process tree's
// proportional memory (PSS) two seconds later; beside it a bare window showing the start page's
// files, and a bare window showing a one-line page that only makes that request (so the start
// page's own cost shows apart from the program's). Bridge: 10,000 sequential store_get calls from
// page JavaScript against a raw message-handler echo (median and p99 over batches of 100 calls,
// since the page's clock is too coarse for one call).
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BUILD, ROOT, openProgram, removeFolders, eventually, userFolders } from "../../tests/e2e/harness.mjs";

const rounds = Number(process.argv.slice(2).find((arg) => !arg.startsWith("--")) ?? 10);
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) children.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return children;
}

function processTree(pid) {
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...childrenOf(tree[i]));
  return tree;
}

// CPU time each process's main thread has used so far, in ms, by kind: under load the wall time
// swings by hundreds of ms from run to run while these stay within a few per cent, so they show
// where a difference comes from (the window's process or the web process).
function mainThreadCpuMs(pids, rootPid) {
  const cpu = { ui: 0, web: 0 };
  for (const pid of pids) {
    try {
      const kind = pid === rootPid ? "ui" : readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces") ? "web" : null;
      if (kind) cpu[kind] += Number(readFileSync(`/proc/${pid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
    } catch {
      // the process ended meanwhile
    }
  }
  return cpu;
}

function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const match = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (match) total += Number(match[1]);
    } catch {
      // kernel threads and ended processes have none
    }
  }
  return total;
}

// A hosted-app stand-in that notes when the first request arrives and never answers it.
async function beacon() {
  let resolveHit;
  const sockets = new Set();
  const servers = [];
  const state = { hit: new Promise((r) => (resolveHit = r)) };
  for (const host of ["127.0.0.1", "::1"]) {
    const server = createServer(() => resolveHit(process.hrtime.bigint()));
    server.on("connection", (s) => sockets.add(s));
    await new Promise((r) => server.listen(3000, host, r));
    servers.push(server);
  }
  state.close = async () => {
    for (const s of sockets) s.destroy();
    await Promise.all(servers.map((s) => new Promise((r) => s.close(r))));
  };
  return state;
}

async function startupRound(command, args) {
  const home = mkdtempSync(join(tmpdir(), "quorvia-bench-"));
  const server = await beacon();
  const started = process.hrtime.bigint();
  const child = spawn(command, args, {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache") },
    stdio: "ignore",
  });
  const hit = await Promise.race([server.hit, new Promise((_, reject) => setTimeout(() => reject(new Error(`${command} did not start`)), 60000))]);
  const cpu = mainThreadCpuMs(processTree(child.pid), child.pid);
  await new Promise((r) => setTimeout(r, 2000));
  const pss = pssKiB(processTree(child.pid));
  for (const pid of processTree(child.pid).reverse()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  await server.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  return { ms: Number(hit - started) / 1e6, pssMiB: pss / 1024, cpu };
}

async function startupBenchmark() {
  const runs = {
    program: [join(BUILD, "quorvia"), []],
    bare: [join(BUILD, "quorvia-bench-bare"), ["startup", join(ROOT, "pages/start")]],
    trivial: [join(BUILD, "quorvia-bench-bare"), ["trivial"]],
  };
  const times = Object.fromEntries(Object.keys(runs).map((name) => [name, []]));
  const pss = Object.fromEntries(Object.keys(runs).map((name) => [name, []]));
  const cpu = Object.fromEntries(Object.keys(runs).map((name) => [name, { ui: [], web: [] }]));
  // Interleaved, so that a change in the machine's load touches every variant alike.
  for (let i = 0; i < rounds; i++) {
    for (const [name, [command, args]] of Object.entries(runs)) {
      const round = await startupRound(command, args);
      times[name].push(round.ms);
      pss[name].push(round.pssMiB);
      cpu[name].ui.push(round.cpu.ui);
      cpu[name].web.push(round.cpu.web);
    }
  }
  const result = { rounds };
  for (const name of Object.keys(runs)) {
    result[`${name}_ms`] = median(times[name]);
    result[`${name}_pss_mib`] = median(pss[name]);
    result[`${name}_ui_cpu_ms`] = median(cpu[name].ui);
    result[`${name}_web_cpu_ms`] = median(cpu[name].web);
  }
  Object.assign(result, {
    time_ratio_to_bare: result.program_ms / result.bare_ms,
    // Each round runs the variants one after the other, so the ratio within a round is less
    // touched by the machine's load changing between rounds.
    time_ratio_to_bare_by_round: median(times.program.map((ms, i) => ms / times.bare[i])),
    time_ratio_to_trivial: result.program_ms / result.trivial_ms,
    pss_over_bare_mib: result.program_pss_mib - result.bare_pss_mib,
    pss_over_trivial_mib: result.program_pss_mib - result.trivial_pss_mib,
  });
  console.log("start-up:", JSON.stringify(result, (k, v) => (typeof v === "number" ? Number(v.toFixed(2)) : v)));
}

async function bridgeBenchmark(calls = 10000) {
  const app = await openProgram();
  let program;
  try {
    const { driver } = app;
    await eventually(() => driver.executeScript(`return !document.getElementById("offline").hidden`), { timeoutMs: 20000 });
    await driver.manage().setTimeouts({ script: 600000 });
    program = await driver.executeAsyncScript(
      `const [count, done] = arguments;
       (async () => {
         await __SHELL_INTERNALS__.invoke("store_set", { part: "local", key: "bench", value: { till: "Till 2" } });
         // The page's clock is coarse (about 1 ms): time batches of 100 calls, per call.
         const times = [];
         for (let b = 0; b < count / 100; b++) {
           const t = performance.now();
           for (let i = 0; i < 100; i++) await __SHELL_INTERNALS__.invoke("store_get", { part: "local", key: "bench" });
           times.push((performance.now() - t) / 100);
         }
         times.sort((a, b) => a - b);
         done({ median_us: times[times.length >> 1] * 1000, p99_us: times[Math.floor(times.length * 0.99)] * 1000 });
       })();`,
      calls,
    );
  } finally {
    await app.close();
    removeFolders(app.folders);
  }
  const folders = userFolders();
  const echo = spawnSync(join(BUILD, "quorvia-bench-bare"), ["echo", String(calls)], {
    env: { ...process.env, ...folders.env },
    encoding: "utf8",
    timeout: 600000,
  });
  removeFolders(folders);
  const raw = JSON.parse(echo.stdout.trim().split("\n").at(-1));
  const round = (v) => Number(v.toFixed(1));
  console.log(
    "bridge:",
    JSON.stringify({
      calls,
      store_get_median_us: round(program.median_us),
      store_get_p99_us: round(program.p99_us),
      raw_echo_median_us: round(raw.median_us),
      raw_echo_p99_us: round(raw.p99_us),
      median_ratio: round(program.median_us / raw.median_us),
    }),
  );
}

if (!process.argv.includes("--bridge-only")) await startupBenchmark();
if (!process.argv.includes("--startup-only")) await bridgeBenchmark();
