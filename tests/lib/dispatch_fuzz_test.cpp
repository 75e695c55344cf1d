// A long randomised run over the command table: random command names, random argument shapes,
// random pages. Every call must answer exactly once with a well-formed outcome, and nothing may
// escape. Background commands are bound (their arguments read) but not run, so that no printer
// or download host is ever contacted.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "lib/commands.h"
#include "lib/startup.h"

namespace quorvia {
namespace {

class RandomJson {
 public:
  explicit RandomJson(uint32_t seed) : random_(seed) {}

  Json value(int depth = 0) {
    switch (pick(depth > 3 ? 6 : 8)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return static_cast<int64_t>(random_()) - (1ll << 31);
      case 3: return std::ldexp(static_cast<double>(random_()), static_cast<int>(pick(200)) - 100);
      case 4: return text();
      case 5: return word();
      case 6: {
        Json array = Json::array();
        for (size_t i = pick(5); i > 0; --i) array.push_back(value(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (size_t i = pick(6); i > 0; --i) object[word()] = value(depth + 1);
        return object;
      }
    }
  }

  // Argument objects that often carry the keys the commands read.
  Json arguments() {
    if (pick(10) == 0) return value();
    Json args = Json::object();
    static const char* kKeys[] = {"part", "key", "value", "entries", "receipt", "settings", "lines", "x"};
    for (const char* key : kKeys)
      if (pick(2) == 0) args[key] = pick(3) == 0 ? Json(word()) : value(1);
    if (pick(3) == 0) args["part"] = std::vector<std::string>{"local", "cache", "queue", "Queue", ""}[pick(5)];
    if (pick(4) == 0) args["entries"] = Json::array({Json::array({word(), value(2)}), Json::array({word()})});
    return args;
  }

  std::string word() {
    static const char* kWords[] = {"local", "cache", "queue", "key", "text", "pair", "rule", "feed", "system",
                                   "network", "printerName", "paperWidth", "cashDrawer", "connection", "kind",
                                   "lines", "left", "right", "bold", "align", "host", "port", "58", "80", ""};
    return kWords[pick(std::size(kWords))];
  }

  std::string text() {
    std::string s;
    for (size_t i = pick(12); i > 0; --i) s += static_cast<char>(pick(256));
    return s;
  }

  size_t pick(size_t n) { return random_() % n; }

 private:
  std::mt19937 random_;
};

class BindOnlyExecutor final : public Executor {
 public:
  void run_in_background(std::function<void()>, const std::string&) override { ++background_calls; }
  void post_to_main(std::function<void()> task) override { task(); }
  int background_calls = 0;
};

bool well_formed(const Outcome& outcome) {
  if (const auto* error = std::get_if<Error>(&outcome)) return !error->code.empty() && !error->message.empty();
  if (const auto* rejection = std::get_if<Rejection>(&outcome)) return !rejection->text.empty();
  if (const auto* text = std::get_if<AnswerText>(&outcome)) return Json::accept(text->json);
  return std::holds_alternative<Answer>(outcome);
}

TEST(DispatchFuzz, EveryCallAnswersOnceAndWellFormed) {
  const auto home = std::filesystem::temp_directory_path() / ("quorvia-fuzz-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  ShellSettings settings = built_in_settings();
  settings.hosted_app = "http://localhost:3000";
  auto started = set_up_shell(std::move(settings), UserFolders{home / "data", home / "config"});
  ASSERT_TRUE(started.ok()) << started.error().text;
  StartedShell shell = std::move(started).value();
  CommandContext context = command_context(shell);
  BindOnlyExecutor executor;
  Dispatcher dispatcher(context, shell.permissions, executor);

  RandomJson random(20261216);
  const char* kPages[] = {"bundle://localhost/index.html", "http://localhost:3000/pos", "about:blank",
                          "https://evil.example/", "", "%%%"};
  for (int i = 0; i < 20000; ++i) {
    const auto commands = command_table();
    std::string command = random.pick(8) == 0 ? random.word() : std::string(commands[random.pick(commands.size())].name);
    const Json args = random.arguments();
    int answers = 0;
    const int background_before = executor.background_calls;
    dispatcher.call("main", kPages[random.pick(std::size(kPages))], command, args, [&](Outcome outcome) {
      ++answers;
      EXPECT_TRUE(well_formed(outcome)) << command << " " << args.dump(-1, ' ', false, Json::error_handler_t::replace);
    });
    // A background command answers later, from the pool; every other call answers at once.
    EXPECT_EQ(answers + executor.background_calls - background_before, 1) << command;
  }
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace quorvia
