// Offline store benchmark: the engine, and the engine through the command host, side by side with
// the plain SQLite C API running the same statements on the same kind of file (WAL, synchronous =
// FULL, the same table).
//
// Workloads: set_many of 10,000 records (values ~300 bytes of JSON) in one call, all and keys of
// that store, 1,000 single set calls. Two baselines:
//   raw       SQLite only, values handed over as ready-made JSON text and read back as text: the
//             limit the engine is measured against;
//   raw+json  the same plus nlohmann's own JSON work on every value (dump on write, parse on
//             read), for comparison with what a tree-per-value engine costs.
// The engine's `all` is measured as store_all uses it: the values' text, checked and joined.
// Each figure is the median of several runs; the variants take turns within each run so that a
// change in the machine's load hits them alike.
//
// Usage: store-bench [--runs N] [--host PATH-TO-quorvia-command-host]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/store.h"
#include "store/store_support.h"

namespace {

using quorvia::Json;
using quorvia::store::Entry;
using quorvia::store::Store;
using namespace quorvia::store_test;
using Clock = std::chrono::steady_clock;

using Samples = std::map<std::string, std::vector<double>>;  // "workload/variant" -> ms per run

constexpr int kRecords = 10000;
constexpr int kSingleSets = 1000;
constexpr const char* kPart = "cache";

// A price-list record of about 300 bytes as compact JSON.
Json record(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "prod-%06d", i);
  return {
      {"id", id},
      {"name", "Paracetamol 500mg caplets x16 (" + std::to_string(i) + ")"},
      {"barcode", std::to_string(5012345000000LL + i)},
      {"priceKobo", 150000 + i},
      {"costKobo", 98000 + i},
      {"stock", i % 250},
      {"category", "Analgesics"},
      {"requiresPrescription", i % 3 == 0},
      {"tags", {"otc", "pain relief", "fever"}},
      {"updatedAt", "2026-11-01T08:30:00.000Z"},
      {"branchId", "branch-lagos-ikeja-01"},
  };
}

std::string key_of(int i) { return "price:" + std::to_string(i); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread. SQLite writes, syncs and reads on the calling thread, so beside
// the wall time this shows the store's own work without the wait for the disk's sync, which moves
// the raw baseline by 10 % from run to run.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall and CPU time of one timed step, recorded under "workload/variant" and "cpu:workload/variant".
class Timed {
 public:
  Timed(Samples& samples, std::string name) : samples_(samples), name_(std::move(name)) {}
  void stop() {
    samples_[name_].push_back(ms_since(wall_));
    samples_["cpu:" + name_].push_back(thread_cpu_ms() - cpu_);
  }

 private:
  Samples& samples_;
  std::string name_;
  Clock::time_point wall_ = Clock::now();
  double cpu_ = thread_cpu_ms();
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "store-bench: %s\n", what.c_str());
  std::exit(1);
}

// ---- The plain SQLite C API, set up exactly as the store sets up its connection ----------------

class RawStore {
 public:
  explicit RawStore(const fs::path& dir) {
    fs::create_directories(dir);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2((dir / "offline.sqlite3").c_str(), &db_, flags, nullptr) != SQLITE_OK) die("raw open");
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
    exec(kEntriesTable);
  }
  ~RawStore() { sqlite3_close_v2(db_); }

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(std::string("raw exec: ") + sqlite3_errmsg(db_));
  }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) die("raw prepare");
    return statement;
  }

  static void bind(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }

  // One transaction of upserts; `text_of(i)` gives the i-th value's JSON text.
  void set_many(const std::vector<std::string>& keys, const std::function<const std::string&(size_t)>& text_of) {
    exec("BEGIN DEFERRED");
    sqlite3_stmt* upsert = prepare(
        "INSERT INTO entries (part, key, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (part, key) DO UPDATE SET value = excluded.value");
    const std::string part = kPart;
    for (size_t i = 0; i < keys.size(); ++i) {
      bind(upsert, 1, part);
      bind(upsert, 2, keys[i]);
      bind(upsert, 3, text_of(i));
      if (sqlite3_step(upsert) != SQLITE_DONE) die("raw insert");
      sqlite3_reset(upsert);
    }
    sqlite3_finalize(upsert);
    exec("COMMIT");
  }

  // Every row of a one-column query on the store, handed to `row`.
  void select(const char* sql, const std::function<void(const char*, size_t)>& row) {
    sqlite3_stmt* statement = prepare(sql);
    const std::string part = kPart;
    bind(statement, 1, part);
    while (sqlite3_step(statement) == SQLITE_ROW)
      row(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
  }

 private:
  sqlite3* db_ = nullptr;
};

// ---- The command host, one call at a time -------------------------------------------------------

class Host {
 public:
  Host(const std::string& program, const fs::path& home)
      : child_({program}, environment_with({{"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_CONFIG_HOME", (home / "config").string()}})) {
    call(line("store_keys", {{"part", "local"}}));  // the host is up and its store open
  }

  static std::string line(const char* command, const Json& args) {
    return Json{{"id", 1}, {"page", "bundle://localhost/index.html"}, {"command", command}, {"args", args}}.dump() + "\n";
  }

  // Sends a prepared request and returns its answer line; only this is timed.
  std::string call(const std::string& request) {
    child_.write_all(request);
    auto answer = child_.read_line();
    if (!answer) die("the command host ended");
    return *answer;
  }

  static void expect_ok(const std::string& answer, size_t length = SIZE_MAX) {
    Json reply = Json::parse(answer);
    if (!reply.contains("ok")) die("command host answered " + answer.substr(0, 200));
    if (length != SIZE_MAX && reply["ok"].size() != length) die("command host answered a short list");
  }

 private:
  ChildProcess child_;
};

// ---- Runs ------------------------------------------------------------------------------------------

struct Data {
  std::vector<std::string> keys;
  std::vector<Json> values;
  std::vector<std::string> texts;  // the values as compact JSON text
  std::vector<Entry> entries;
  std::vector<quorvia::store::EncodedEntry> encoded;  // the entries with their values as text
  std::string set_many_request;
};

Data make_data() {
  Data data;
  for (int i = 0; i < kRecords; ++i) {
    data.keys.push_back(key_of(i));
    data.values.push_back(record(i));
    data.texts.push_back(data.values.back().dump());
    data.entries.push_back({data.keys.back(), data.values.back()});
    data.encoded.push_back({data.keys.back(), data.texts.back()});
  }
  Json pairs = Json::array();
  for (int i = 0; i < kRecords; ++i) pairs.push_back({data.keys[i], data.values[i]});
  data.set_many_request = Host::line("store_set_many", {{"part", kPart}, {"entries", pairs}});
  return data;
}

void run_raw(const Data& data, bool with_json, const fs::path& dir, Samples& samples) {
  const std::string variant = with_json ? "raw+json" : "raw";
  RawStore raw(dir);

  Timed set_many(samples, "set_many 10k/" + variant);
  if (with_json) {
    std::string text;
    raw.set_many(data.keys, [&](size_t i) -> const std::string& { return text = data.values[i].dump(); });
  } else {
    raw.set_many(data.keys, [&](size_t i) -> const std::string& { return data.texts[i]; });
  }
  set_many.stop();

  // The results live until the end of the run, as in the engine's case: freeing 10,000 JSON values
  // is not part of reading them.
  std::vector<Json> values;
  std::vector<std::string> texts, keys;
  Timed all(samples, "all 10k/" + variant);
  if (with_json) {
    raw.select("SELECT value FROM entries WHERE part = ?1 ORDER BY key", [&](const char* text, size_t size) {
      values.push_back(Json::parse(text, text + size, nullptr, false));
    });
  } else {
    raw.select("SELECT value FROM entries WHERE part = ?1 ORDER BY key",
               [&](const char* text, size_t size) { texts.emplace_back(text, size); });
  }
  all.stop();
  if ((with_json ? values.size() : texts.size()) != kRecords) die("raw all is short");

  auto start = Clock::now();
  raw.select("SELECT key FROM entries WHERE part = ?1 ORDER BY key",
             [&](const char* text, size_t size) { keys.emplace_back(text, size); });
  samples["keys 10k/" + variant].push_back(ms_since(start));

  start = Clock::now();
  for (int i = 0; i < kSingleSets; ++i) {
    const std::string key = "single:" + std::to_string(i);
    std::string text;
    raw.set_many({key}, [&](size_t) -> const std::string& {
      return with_json ? (text = data.values[i].dump()) : data.texts[i];
    });
  }
  samples["set x1000/" + variant].push_back(ms_since(start));
}

void run_engine(const Data& data, const fs::path& dir, Samples& samples) {
  auto opened = Store::open(dir);
  if (!opened) die("Store::open failed");
  Store& store = *opened.value();

  Timed set_many(samples, "set_many 10k/engine");
  if (!store.set_many(kPart, data.entries).ok()) die("engine set_many failed");
  set_many.stop();

  // A large store_set_many call reaches the store with its values already text (the call's reader
  // keeps them as they came), so the store's part of it is this write alone. It goes into a store of
  // its own: into this one, every row would be an update, which costs more than the raw inserts.
  {
    auto for_text = Store::open(dir / "values-as-text");
    if (!for_text) die("Store::open failed");
    Timed write_many(samples, "set_many 10k as text/engine");
    if (!for_text.value()->write_many(kPart, data.encoded).ok()) die("engine write_many failed");
    write_many.stop();
  }

  Timed timed_all(samples, "all 10k/engine");
  auto all = store.all_text(kPart);  // what store_all answers with
  timed_all.stop();
  if (!all.ok() || all->size() < kRecords * data.texts[0].size()) die("engine all failed");

  auto start = Clock::now();
  auto keys = store.keys(kPart);
  samples["keys 10k/engine"].push_back(ms_since(start));
  if (!keys.ok()) die("engine keys failed");

  start = Clock::now();
  for (int i = 0; i < kSingleSets; ++i)
    if (!store.set(kPart, "single:" + std::to_string(i), data.values[i]).ok()) die("engine set failed");
  samples["set x1000/engine"].push_back(ms_since(start));
}

void run_host(const Data& data, const std::string& program, const fs::path& home, Samples& samples) {
  Host host(program, home);
  const std::string all_request = Host::line("store_all", {{"part", kPart}});
  const std::string keys_request = Host::line("store_keys", {{"part", kPart}});
  std::vector<std::string> set_requests;
  for (int i = 0; i < kSingleSets; ++i)
    set_requests.push_back(Host::line("store_set", {{"part", kPart}, {"key", "single:" + std::to_string(i)}, {"value", data.values[i]}}));

  auto start = Clock::now();
  std::string answer = host.call(data.set_many_request);
  samples["set_many 10k/host"].push_back(ms_since(start));
  Host::expect_ok(answer);

  start = Clock::now();
  answer = host.call(all_request);
  samples["all 10k/host"].push_back(ms_since(start));
  Host::expect_ok(answer, kRecords);

  start = Clock::now();
  answer = host.call(keys_request);
  samples["keys 10k/host"].push_back(ms_since(start));
  Host::expect_ok(answer, kRecords);

  start = Clock::now();
  for (const std::string& request : set_requests) answer = host.call(request);
  samples["set x1000/host"].push_back(ms_since(start));
  Host::expect_ok(answer);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const Samples& samples, int runs) {
  const char* workloads[] = {"set_many 10k", "all 10k", "keys 10k", "set x1000"};
  std::printf("\nOffline store, median of %d runs, milliseconds (values ~%zu bytes of JSON)\n\n", runs,
              record(4242).dump().size());
  std::printf("%-13s %9s %9s %9s %9s   %10s %11s\n", "workload", "raw", "raw+json", "engine", "host", "engine/raw",
              "host/engine");
  for (const char* workload : workloads) {
    auto m = [&](const char* variant) { return median(samples.at(std::string(workload) + "/" + variant)); };
    double raw = m("raw"), raw_json = m("raw+json"), engine = m("engine"), host = m("host");
    std::printf("%-13s %9.2f %9.2f %9.2f %9.2f   %9.2fx %10.2fx\n", workload, raw, raw_json, engine, host, engine / raw,
                host / engine);
  }
  auto text_row = [&](const std::string& prefix) {
    double raw = median(samples.at(prefix + "set_many 10k/raw"));
    double engine = median(samples.at(prefix + "set_many 10k as text/engine"));
    std::printf("%-13s %9.2f %9s %9.2f %9s   %9.2fx\n", "  values as text", raw, "", engine, "", engine / raw);
  };
  text_row("");
  std::printf("\nCPU time of the calling thread, median, milliseconds (no wait for the disk's sync)\n\n");
  std::printf("%-13s %9s %9s   %10s\n", "workload", "raw", "engine", "engine/raw");
  for (const char* workload : {"set_many 10k", "all 10k"}) {
    auto m = [&](const char* variant) { return median(samples.at("cpu:" + std::string(workload) + "/" + variant)); };
    std::printf("%-13s %9.2f %9.2f   %9.2fx\n", workload, m("raw"), m("engine"), m("engine") / m("raw"));
    if (std::string(workload) == "set_many 10k") {
      double raw = m("raw"), engine = median(samples.at("cpu:set_many 10k as text/engine"));
      std::printf("%-13s %9.2f %9.2f   %9.2fx\n", "  values as text", raw, engine, engine / raw);
    }
  }
  std::printf("\nGoals: engine/raw <= 1.3x for set_many and <= 1.5x for all; host/engine <= 2x.\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string host_program = std::string(QUORVIA_BINARY_DIR) + "/quorvia-command-host";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--host" && i + 1 < argc) {
      host_program = argv[++i];
    } else {
      std::fprintf(stderr, "usage: store-bench [--runs N] [--host PATH]\n");
      return 2;
    }
  }
  const Data data = make_data();
  Samples samples;
  const std::vector<std::function<void(const fs::path&)>> variants = {
      [&](const fs::path& dir) { run_raw(data, false, dir, samples); },
      [&](const fs::path& dir) { run_raw(data, true, dir, samples); },
      [&](const fs::path& dir) { run_engine(data, dir, samples); },
      [&](const fs::path& home) { run_host(data, host_program, home, samples); },
  };
  for (int run = 0; run < runs; ++run) {
    std::fprintf(stderr, "run %d of %d\n", run + 1, runs);
    // Each run starts with another variant, so that none always goes first (cold caches, a fresh heap).
    for (size_t i = 0; i < variants.size(); ++i) {
      TempDir dir;
      variants[(run + i) % variants.size()](dir.path());
    }
  }
  report(samples, runs);
  return 0;
}
