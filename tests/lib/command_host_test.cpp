// The command host's line protocol: whatever arrives on a line, the host answers it with one
// well-formed line and goes on; it ends once its input is closed and every call has answered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "lib/json.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

struct HostRun {
  int status = -1;
  std::vector<Json> lines;
};

HostRun run_host(const fs::path& home, const std::string& input) {
  fs::create_directories(home);
  const fs::path in = home / "in.jsonl", out = home / "out.jsonl";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = "XDG_DATA_HOME='" + (home / "data").string() + "' XDG_CONFIG_HOME='" +
                              (home / "config").string() + "' '" QUORVIA_BINARY_DIR "/quorvia-command-host' < '" +
                              in.string() + "' > '" + out.string() + "'";
  HostRun run;
  run.status = std::system(command.c_str());
  std::ifstream output(out);
  for (std::string line; std::getline(output, line);) run.lines.push_back(Json::parse(line, nullptr, false));
  return run;
}

bool one_answer(const Json& line) {
  if (!line.is_object() || !line.contains("id")) return false;
  int kinds = line.contains("ok") + line.contains("error") + line.contains("rejected") + line.contains("restart");
  if (kinds != 1) return false;
  if (line.contains("error"))
    return line["error"].is_object() && line["error"].value("code", "") != "" && line["error"].value("message", "") != "";
  if (line.contains("rejected")) return line["rejected"].is_string();
  return true;
}

TEST(CommandHost, AnswersEveryLineWithOneWellFormedLine) {
  const fs::path home = fs::temp_directory_path() / ("quorvia-host-" + std::to_string(::getpid()));
  std::mt19937 random(7);
  // Main commands only: the background ones could reach printers or the update feed.
  const char* kCommands[] = {"store_get", "store_set", "store_set_many", "store_delete", "store_all",
                             "store_keys", "hosted_url", "printer_settings", "nope"};
  std::ostringstream input;
  int calls = 0;
  for (int i = 0; i < 2000; ++i) {
    switch (random() % 6) {
      case 0: {  // raw bytes
        std::string junk;
        for (int k = random() % 30; k > 0; --k) {
          char c = static_cast<char>(random() % 256);
          junk += c == '\n' ? ' ' : c;
        }
        if (junk.find_first_not_of(" \t\r") == std::string::npos) junk = "x";
        input << junk << "\n";
        ++calls;
        break;
      }
      case 1:  // JSON that is not an object, or an object without page/command
        input << (random() % 2 ? "[1,2,3]" : R"({"id":5,"command":7})") << "\n";
        ++calls;
        break;
      default: {
        Json call = {{"id", i}, {"page", random() % 4 ? "bundle://localhost/index.html" : "about:blank"},
                     {"command", kCommands[random() % std::size(kCommands)]}};
        if (random() % 4) call["args"] = {{"part", random() % 3 ? "local" : "Local"}, {"key", std::to_string(i % 7)},
                                          {"value", {{"n", i}}}, {"entries", Json::array({Json::array({"a", i})})}};
        input << call.dump() << "\n";
        ++calls;
      }
    }
  }
  HostRun run = run_host(home, input.str());
  fs::remove_all(home);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), static_cast<size_t>(calls));
  for (const auto& line : run.lines) EXPECT_TRUE(one_answer(line)) << line.dump();
}

TEST(CommandHost, AnswersInInputOrderForMainCommandsAndEndsWhenInputCloses) {
  const fs::path home = fs::temp_directory_path() / ("quorvia-host-order-" + std::to_string(::getpid()));
  std::string input;
  for (int i = 0; i < 50; ++i)
    input += Json({{"id", i}, {"page", "bundle://localhost/"}, {"command", "hosted_url"}}).dump() + "\n";
  HostRun run = run_host(home, input);
  fs::remove_all(home);
  ASSERT_EQ(run.lines.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(run.lines[i]["id"], i);
    EXPECT_EQ(run.lines[i]["ok"], "http://localhost:3000");
  }
}

TEST(CommandHost, FailsToStartAsTheProgramDoesWhenTheStoreCannotBeOpened) {
  const fs::path home = fs::temp_directory_path() / ("quorvia-host-fail-" + std::to_string(::getpid()));
  fs::create_directories(home);
  std::ofstream(home / "data") << "a file where the data folder should be";
  const std::string command = "XDG_DATA_HOME='" + (home / "data" / "share").string() + "' '" QUORVIA_BINARY_DIR
                              "/quorvia-command-host' < /dev/null 2> '" + (home / "err").string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream err(home / "err");
  std::string message;
  std::getline(err, message);
  fs::remove_all(home);
  EXPECT_NE(status, 0);
  EXPECT_EQ(message, "This PC couldn't read or save the till's offline data.");
}

}  // namespace
}  // namespace quorvia
