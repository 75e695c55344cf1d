// The native side of one store_get call from a page, stage by stage: what the window's bridge
// handler does between taking the call's text and handing back the answer's text. Run by
// bench/shell/run.mjs beside the page-side figures, so the gap between a call from page JavaScript
// and a raw message-handler echo can be split into its native and its page/transport parts.
//
//   quorvia-bench-bridge-native [CALLS]     prints one JSON line of medians in microseconds
//
// Each stage is timed over batches of 100 calls (median over batches), the stages taking turns
// within each round so that a change in the machine's load touches them alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "lib/bridge.h"
#include "lib/identity.h"
#include "lib/permissions.h"
#include "lib/url.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvia;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 100;
constexpr const char* kHostedPage = "http://localhost:3000/sale";
constexpr const char* kBuiltinPage = "bundle://localhost/index.html";

// A call as the page globals write it; the window's forwarder sends the page address beside it.
constexpr const char* kCallText = R"({"id":7,"command":"store_get","args":{"part":"local","key":"bench"}})";

class InlineExecutor final : public Executor {
 public:
  void run_in_background(std::function<void()> task, const std::string&) override { task(); }
  void post_to_main(std::function<void()> task) override { task(); }
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "quorvia-bench-bridge-native: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(kBatch, std::atoi(argv[1])) : 10000;
  const fs::path dir = fs::temp_directory_path() / ("quorvia-bench-bridge-" + std::to_string(::getpid()));
  auto opened = store::Store::open(dir);
  if (!opened) die("the store could not be opened");
  std::unique_ptr<store::Store> owned = std::move(opened).value();
  store::Store& store = *owned;
  if (!store.set("local", "bench", Json{{"till", "Till 2"}})) die("the value could not be stored");

  auto hosted = parse_url("http://localhost:3000");
  if (!hosted) die("the hosted address could not be read");
  auto hosted_set = hosted_capability(*hosted);
  if (!hosted_set) die("the hosted permission set could not be built");
  PermissionTable permissions;
  permissions.add(builtin_capability());
  permissions.add(std::move(hosted_set).value());

  CommandContext context;
  context.hosted_url = "http://localhost:3000";
  context.store = &store;
  InlineExecutor executor;
  Bridge bridge(context, permissions, executor);
  Dispatcher dispatcher(context, permissions, executor);
  const Json args{{"part", "local"}, {"key", "bench"}};
  std::string last_answer;
  const std::string stored = R"({"till":"Till 2"})";

  // The same read on a second, plain SQLite connection, to split the store's time into preparing
  // the statement and running it.
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2((dir / "offline.sqlite3").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    die("the store file could not be opened by SQLite");
  const char* kSelect = "SELECT value FROM entries WHERE part = ?1 AND key = ?2";
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(raw, kSelect, -1, &prepared, nullptr) != SQLITE_OK) die("the select could not be prepared");
  auto select_once = [&](sqlite3_stmt* statement) {
    sqlite3_bind_text(statement, 1, "local", 5, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, "bench", 5, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) die("the select found nothing");
    sqlite3_reset(statement);
  };

  std::map<std::string, std::function<void()>> stages = {
      {"sqlite_prepare_finalize",
       [&] {
         sqlite3_stmt* statement = nullptr;
         sqlite3_prepare_v2(raw, kSelect, -1, &statement, nullptr);
         sqlite3_finalize(statement);
       }},
      {"sqlite_select_prepared", [&] { select_once(prepared); }},
      {"read_call", [&] { (void)read_call_message(kCallText, kHostedPage); }},
      {"parse_url", [&] { (void)parse_url(kHostedPage); }},
      {"permits", [&] { (void)permissions.permits(kMainWindow, parse_url(kHostedPage), "store_get"); }},
      {"store_get_text", [&] { (void)store.get_text("local", "bench"); }},
      {"answer_text", [&] { last_answer = answer_text(7, AnswerText{stored}); }},
      {"bind_and_run_store_get",
       [&] {
         auto job = find_command("store_get")->bind(Json{{"part", "local"}, {"key", "bench"}}, context);
         (void)run_guarded(*find_command("store_get"), job.value());
       }},
      {"dispatcher_call_hosted",
       [&] {
         dispatcher.call(kMainWindow, kHostedPage, "store_get", args, [&](Outcome outcome) {
           last_answer = answer_text(7, outcome);
         });
       }},
      {"bridge_call_hosted",
       [&] { bridge.call(kMainWindow, kHostedPage, kCallText, [&](std::string answer) { last_answer = std::move(answer); }); }},
      {"bridge_call_builtin",
       [&] { bridge.call(kMainWindow, kBuiltinPage, kCallText, [&](std::string answer) { last_answer = std::move(answer); }); }},
  };
  if (argc > 2) std::erase_if(stages, [&](const auto& stage) { return stage.first != argv[2]; });
  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < calls / kBatch; ++round) {
    for (auto& [name, stage] : stages) {
      const auto start = Clock::now();
      for (int i = 0; i < kBatch; ++i) stage();
      times[name].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kBatch);
    }
  }
  if (!last_answer.empty() && last_answer != R"({"id":7,"ok":{"till":"Till 2"}})") die(("unexpected answer " + last_answer).c_str());

  std::string line = "{";
  for (auto& [name, values] : times) {
    std::sort(values.begin(), values.end());
    char figure[96];
    std::snprintf(figure, sizeof figure, "%s\"%s_us\":%.2f", line.size() > 1 ? "," : "", name.c_str(),
                  values[values.size() / 2]);
    line += figure;
  }
  std::printf("%s}\n", line.c_str());
  sqlite3_finalize(prepared);
  sqlite3_close_v2(raw);
  owned.reset();
  fs::remove_all(dir);
  return 0;
}
