#!/usr/bin/env node
// Start-up and bridge benchmarks, each side by side with a bare WebKitGTK window in one run.
//
//   node bench/shell/run.mjs [rounds] [--startup-only | --bridge-only] [--to-hosted-app]
//                            [--compare=PROGRAM]   (needs a display; `make bench` provides one)
//
// Start-up: from exec to the start page running its first request (its probe of the hosted app,
// which a loopback listener here receives and never answers), and the whole process tree's
// proportional memory (PSS) two seconds later; beside it a bare window showing the start page's
// files, the same bare window with the web context the program must have (website data and cache
// folders on disk, cookies saved to a file, the page scheme registered as the program registers
// it), and a bare window showing a one-line page that only makes that request (so the start
// page's own cost shows apart from the program's). --to-hosted-app: the listener answers, and the
// time is taken when the hosted app's page is asked for (after the start page's update check; the
// bare windows' stand-in answers that check at once). --compare=PROGRAM adds another build of the
// program (e.g. the one before a change) to every round. Bridge: 10,000 sequential store_get calls from
// page JavaScript against a raw message-handler echo (median and p99 over batches of 100 calls,
// since the page's clock is too coarse for one call).
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BUILD, ROOT, removeFolders, userFolders } from "../../tests/e2e/harness.mjs";

const rounds = Number(process.argv.slice(2).find((arg) => !arg.startsWith("--")) ?? 10);
const toHostedApp = process.argv.includes("--to-hosted-app");
const compareProgram = process.argv.find((arg) => arg.startsWith("--compare="))?.slice("--compare=".length);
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

// A hosted-app stand-in that notes when the first request arrives and never answers it; with
// --to-hosted-app it answers every request at once and notes when the hosted app's page is asked for.
async function beacon() {
  let resolveHit;
  const sockets = new Set();
  const servers = [];
  const state = { hit: new Promise((r) => (resolveHit = r)) };
  const onRequest = toHostedApp
    ? (request, response) => {
        if (request.url === "/") resolveHit(process.hrtime.bigint());
        response.end();
      }
    : () => resolveHit(process.hrtime.bigint());
  for (const host of ["127.0.0.1", "::1"]) {
    const server = createServer(onRequest);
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

// Each process of the tree with its state and where the kernel has it waiting.
function describeTree(pids) {
  return pids.map((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const state = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
      return `${readFileSync(`/proc/${pid}/comm`, "utf8").trim()}(${state}, ${readFileSync(`/proc/${pid}/wchan`, "utf8")})`;
    } catch {
      return `${pid}(ended)`;
    }
  });
}

function killTree(pid) {
  for (const each of processTree(pid).reverse()) {
    try {
      process.kill(each, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

// One start of `command`; null when it made no request within 30 s (a normal start takes a few
// seconds even on a loaded machine) or ended first, after saying on standard error how it ended or
// what its processes were doing, with the end of its standard error.
async function startupRound(command, args) {
  const home = mkdtempSync(join(tmpdir(), "quorvia-bench-"));
  const server = await beacon();
  const started = process.hrtime.bigint();
  const child = spawn(command, args, {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache") },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors = (errors + chunk).slice(-2000)));
  let ended = null;
  const end = new Promise((resolve) => child.on("exit", (code, signal) => resolve((ended = { code, signal }))));
  let timer;
  const hit = await Promise.race([
    server.hit,
    end.then(() => null),
    new Promise((resolve) => (timer = setTimeout(() => resolve(null), 30000))),
  ]);
  clearTimeout(timer);
  let round = null;
  if (hit === null) {
    const how = ended ? `ended (${JSON.stringify(ended)})` : describeTree(processTree(child.pid)).join(" ");
    console.error(`stalled: ${command} ${args.join(" ")}: ${how}; its standard error ends:\n${errors}`);
  } else {
    const cpu = mainThreadCpuMs(processTree(child.pid), child.pid);
    await new Promise((r) => setTimeout(r, 2000));
    round = { ms: Number(hit - started) / 1e6, pssMiB: pssKiB(processTree(child.pid)) / 1024, cpu };
  }
  killTree(child.pid);
  await server.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  return round;
}

async function startupBenchmark() {
  const runs = {
    program: [join(BUILD, "quorvia"), []],
    ...(compareProgram ? { compare: [compareProgram, []] } : {}),
    bare: [join(BUILD, "quorvia-bench-bare"), ["startup", join(ROOT, "pages/start")]],
    bare_persistent: [join(BUILD, "quorvia-bench-bare"), ["startup-persistent", join(ROOT, "pages/start")]],
    trivial: [join(BUILD, "quorvia-bench-bare"), ["trivial"]],
  };
  const times = Object.fromEntries(Object.keys(runs).map((name) => [name, []]));
  const pss = Object.fromEntries(Object.keys(runs).map((name) => [name, []]));
  const cpu = Object.fromEntries(Object.keys(runs).map((name) => [name, { ui: [], web: [] }]));
  // Interleaved, so that a change in the machine's load touches every variant alike; each round
  // starts with the next variant, so none always runs first.
  const names = Object.keys(runs);
  let stalledRounds = 0;
  for (let i = 0; i < rounds; i++) {
    const order = [...names.slice(i % names.length), ...names.slice(0, i % names.length)];
    const results = {};
    for (const name of order) {
      const [command, args] = runs[name];
      results[name] = await startupRound(command, args);
      if (!results[name]) break;
    }
    // A round in which one variant stalled is left out whole, so that the rest stay paired.
    if (Object.keys(results).length < names.length || Object.values(results).includes(null)) {
      stalledRounds++;
      continue;
    }
    for (const name of names) {
      const round = results[name];
      times[name].push(round.ms);
      pss[name].push(round.pssMiB);
      cpu[name].ui.push(round.cpu.ui);
      cpu[name].web.push(round.cpu.web);
    }
  }
  const result = { rounds: rounds - stalledRounds, stalled_rounds: stalledRounds, to: toHostedApp ? "hosted app asked for" : "first probe" };
  for (const name of Object.keys(runs)) {
    result[`${name}_ms`] = median(times[name]);
    result[`${name}_pss_mib`] = median(pss[name]);
    result[`${name}_ui_cpu_ms`] = median(cpu[name].ui);
    result[`${name}_web_cpu_ms`] = median(cpu[name].web);
  }
  // Each round runs the variants one after the other, so the ratio within a round is less
  // touched by the machine's load changing between rounds.
  const byRound = (name, limit) => median(times[name].map((ms, i) => ms / times[limit][i]));
  Object.assign(result, {
    time_ratio_to_bare: result.program_ms / result.bare_ms,
    time_ratio_to_bare_by_round: byRound("program", "bare"),
    time_ratio_to_bare_persistent: result.program_ms / result.bare_persistent_ms,
    time_ratio_to_bare_persistent_by_round: byRound("program", "bare_persistent"),
    bare_persistent_ratio_to_bare_by_round: byRound("bare_persistent", "bare"),
    time_ratio_to_trivial: result.program_ms / result.trivial_ms,
    pss_over_bare_mib: result.program_pss_mib - result.bare_pss_mib,
    pss_over_bare_persistent_mib: result.program_pss_mib - result.bare_persistent_pss_mib,
    pss_over_trivial_mib: result.program_pss_mib - result.trivial_pss_mib,
  });
  if (compareProgram) {
    Object.assign(result, {
      compare_program: compareProgram,
      compare_time_ratio_to_bare_by_round: byRound("compare", "bare"),
      program_ratio_to_compare_by_round: byRound("program", "compare"),
      // Every round's pair, so that a reader can see the spread behind the medians.
      program_and_compare_ms_by_round: times.program.map((ms, i) => [Math.round(ms), Math.round(times.compare[i])]),
      // The window process's main-thread CPU moves far less with the load than the wall time does.
      program_minus_compare_ui_cpu_ms_median_by_round: median(cpu.program.ui.map((ms, i) => ms - cpu.compare.ui[i])),
      program_minus_compare_web_cpu_ms_median_by_round: median(cpu.program.web.map((ms, i) => ms - cpu.compare.web[i])),
      program_and_compare_ui_cpu_ms_by_round: cpu.program.ui.map((ms, i) => [Math.round(ms), Math.round(cpu.compare.ui[i])]),
    });
  }
  console.log("start-up:", JSON.stringify(result, (k, v) => (typeof v === "number" ? Number(v.toFixed(2)) : v)));
}

// Per call, over batches of 100 calls: the median, the 99th percentile, and the mean of the middle
// half (finer than the median, whose batches the page's coarse clock rounds to 10 µs).
function perCall(batches) {
  const sorted = [...batches].sort((a, b) => a - b);
  const middle = sorted.slice(Math.floor(sorted.length / 4), Math.ceil((sorted.length * 3) / 4));
  return {
    median_us: sorted[sorted.length >> 1],
    p99_us: sorted[Math.floor(sorted.length * 0.99)],
    mid_mean_us: middle.reduce((sum, v) => sum + v, 0) / middle.length,
  };
}

// CPU time (user + system) the processes have used so far, in seconds, by kind: the window's
// process ("ui", the first), the web process ("web") and the rest ("other": the network process).
function treeCpuSeconds(pids) {
  const ticks = { ui: 0, web: 0, other: 0 };
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const kind = pid === pids[0] ? "ui" : name.startsWith("WebKitWebProces") ? "web" : "other";
      ticks[kind] += Number(fields[11]) + Number(fields[12]);
    } catch {
      // the process ended meanwhile
    }
  }
  return Object.fromEntries(Object.entries(ticks).map(([kind, n]) => [kind, n / 100])); // USER_HZ
}

// The hosted-app stand-in for the bridge benchmark: its page times store_get calls in rounds and
// posts each round's batches to /round; the answer (sent once the bare window has had its turn)
// says whether to go on.
const BRIDGE_PAGE = `<!doctype html><title>bridge bench</title><script>
(async () => {
  const invoke = window.__SHELL_INTERNALS__.invoke;
  await invoke("store_set", { part: "local", key: "bench", value: { till: "Till 2" } });
  for (let i = 0; i < 500; i++) await invoke("store_get", { part: "local", key: "bench" });
  for (;;) {
    const times = [];
    for (let b = 0; b < ROUND / 100; b++) {
      const t = performance.now();
      for (let i = 0; i < 100; i++) await invoke("store_get", { part: "local", key: "bench" });
      times.push(((performance.now() - t) / 100) * 1000);
    }
    const answer = await fetch("/round", { method: "POST", body: JSON.stringify(times) });
    if ((await answer.text()) !== "more") break;
  }
})();
</script>`;

async function bridgePageServer(round, onRound) {
  const server = createServer((request, response) => {
    if (request.method === "POST" && request.url === "/round") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", async () => response.end((await onRound(JSON.parse(body))) ? "more" : "done"));
    } else if (request.url === "/") {
      response.setHeader("Content-Type", "text/html");
      response.end(BRIDGE_PAGE.replace("ROUND", String(round)));
    } else {
      response.end();
    }
  });
  await new Promise((r) => server.listen(3000, "127.0.0.1", r));
  return server;
}

// store_get from page JavaScript in the program as it is delivered (no automation: its hosted page
// is a stand-in on loopback), in rounds of 2,000 calls taking turns with the same number of calls
// through each layer of a bare window (quorvia-bench-bridge-transport): a raw message-handler echo
// in the page's world (the limit), the same in an isolated world, and the program's page globals
// and forwarder with a native side that answers at once. The native side's own stages come from
// quorvia-bench-bridge-native.
async function bridgeBenchmark(calls = 10000) {
  const ROUND = 2000;
  const rounds = Math.max(1, Math.round(calls / ROUND));
  const batches = { program: [], main_world_echo: [], isolated_world_echo: [], page_globals_and_forwarder: [] };
  const programFolders = userFolders();
  const bareFolders = userFolders();
  let finished;
  const allRounds = new Promise((resolve) => (finished = resolve));
  let roundsDone = 0;
  let program;
  const cpuPerCall = { program_cpu_ui: [], program_cpu_web: [], program_cpu_other: [] };
  let programCpuAtRoundStart = null;
  const server = await bridgePageServer(ROUND, (times) => {
    batches.program.push(...times);
    if (programCpuAtRoundStart !== null) {
      const now = treeCpuSeconds(processTree(program.pid));
      for (const kind of Object.keys(now)) {
        cpuPerCall[`program_cpu_${kind}`].push(((now[kind] - programCpuAtRoundStart[kind]) * 1e6) / ROUND);
      }
    }
    const bare = spawnSync(
      join(BUILD, "quorvia-bench-bridge-transport"),
      [String(ROUND), join(ROOT, "src/platform/gtk/bridge-forwarder.js"), join(ROOT, "src/platform/gtk/bridge-page.js")],
      { env: { ...process.env, ...bareFolders.env }, encoding: "utf8", timeout: 600000 },
    );
    const layers = JSON.parse(bare.stdout.trim().split("\n").at(-1));
    for (const [name, value] of Object.entries(layers)) {
      if (Array.isArray(value)) batches[name].push(...value);
      else (cpuPerCall[name.replace(/_us$/, "")] ??= []).push(value);
    }
    const more = ++roundsDone < rounds;
    programCpuAtRoundStart = treeCpuSeconds(processTree(program.pid));
    if (!more) finished();
    return more;
  });
  program = spawn(join(BUILD, "quorvia"), [], { env: { ...process.env, ...programFolders.env }, stdio: "ignore" });
  let timer;
  try {
    await Promise.race([
      allRounds,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error("the bridge benchmark did not finish")), 600000);
      }),
    ]);
  } finally {
    clearTimeout(timer);
    for (const pid of processTree(program.pid).reverse()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    await new Promise((r) => server.close(r));
    removeFolders(programFolders);
  }
  const native = spawnSync(join(BUILD, "quorvia-bench-bridge-native"), [String(calls)], { encoding: "utf8", timeout: 600000 });
  const round = (v) => Number(v.toFixed(1));
  const figures = Object.fromEntries(Object.entries(batches).map(([name, values]) => [name, perCall(values)]));
  const { program: inProgram, main_world_echo: echo, isolated_world_echo: world, page_globals_and_forwarder: forwarded } = figures;
  console.log(
    "bridge:",
    JSON.stringify({
      calls,
      store_get_median_us: round(inProgram.median_us),
      store_get_p99_us: round(inProgram.p99_us),
      raw_echo_median_us: round(echo.median_us),
      raw_echo_p99_us: round(echo.p99_us),
      median_ratio: round(inProgram.median_us / echo.median_us),
      mid_mean_ratio: Number((inProgram.mid_mean_us / echo.mid_mean_us).toFixed(2)),
    }),
  );
  // Where the time over the echo goes (means of the middle half, so the parts add up).
  console.log(
    "bridge stages:",
    JSON.stringify({
      echo_us: round(echo.mid_mean_us),
      isolated_world_us: round(world.mid_mean_us - echo.mid_mean_us),
      page_globals_and_forwarder_us: round(forwarded.mid_mean_us - world.mid_mean_us),
      native_and_rest_us: round(inProgram.mid_mean_us - forwarded.mid_mean_us),
      program_us: round(inProgram.mid_mean_us),
    }),
  );
  // CPU time of the whole process tree per call (UI, web and network processes), which a loaded
  // machine disturbs far less than the wall time. The program's first round is not counted.
  const meanOf = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;
  console.log(
    "bridge cpu per call:",
    JSON.stringify(Object.fromEntries(Object.entries(cpuPerCall).map(([name, values]) => [`${name}_us`, round(meanOf(values))]))),
  );
  console.log("bridge native stages:", native.stdout.trim());
  // A large write (a 20,000-product price list in one store_set_many) through the page globals and
  // the forwarder, the native side answering at once: what the transport costs the page.
  const large = spawnSync(
    join(BUILD, "quorvia-bench-bridge-transport"),
    ["5", join(ROOT, "src/platform/gtk/bridge-forwarder.js"), join(ROOT, "src/platform/gtk/bridge-page.js"), "--large-write"],
    { env: { ...process.env, ...bareFolders.env }, encoding: "utf8", timeout: 600000 },
  );
  const write = JSON.parse(large.stdout.trim().split("\n").at(-1));
  removeFolders(bareFolders);
  console.log(
    "bridge large write:",
    JSON.stringify({
      median_ms: round(median(write.large_set_many) / 1000),
      cpu_per_call_ms: { ui: round(write.large_set_many_cpu_ui_us / 1000), web: round(write.large_set_many_cpu_web_us / 1000) },
    }),
  );
}

if (!process.argv.includes("--bridge-only")) await startupBenchmark();
if (!process.argv.includes("--startup-only")) await bridgeBenchmark();
