// The command host: runs the program's real command table without a window, for tests and
// benchmarks. It starts up as the program does (same build settings, same per-user folders, same
// permission sets) and speaks JSON lines:
//
//   in:  {"id": <any>, "page": "<address of the calling page>", "command": "<name>", "args": <any>}
//   out: {"id": ..., "ok": <answer>} | {"id": ..., "error": {"code", "message"}}
//        | {"id": ..., "rejected": "<text>"} | {"id": ..., "restart": true}
//
// "Main" commands run one at a time on the main thread in input order; "background" commands run
// on the worker pool and answer as they finish. The host ends once stdin is closed and every call
// has answered. After `{"restart": true}` the host replaces itself with the newly installed program,
// as the program does (if that fails, a second line for the same id carries "update_failed").
// Options (tests only): --install-dir DIR, the folder the updater treats as the installed program;
// --updater-module FILE, the updater module to load instead of the one beside the host;
// --kill-at-install-step STEP ("unpacked", "recorded", "swapped"), the host kills itself with
// SIGKILL there, as a power cut or kill -9 in the middle of an install would.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "lib/bridge.h"
#include "lib/commands_update.h"
#include "lib/identity.h"
#include "lib/startup.h"
#include "lib/visit.h"
#include "lib/worker_pool.h"
#include "platform/gtk/folders.h"
#include "update/updater_module.h"

namespace {

struct LineRead {
  std::string text;
};
struct InputClosed {};
using Event = std::variant<LineRead, InputClosed, std::function<void()>>;

// The host's main loop: one queue of events, handled one at a time on the main thread.
class HostLoop final : public quorvia::Executor {
 public:
  void run_in_background(std::function<void()> task, const std::string& lane) override {
    pool_.submit(std::move(task), lane);
  }
  void post_to_main(std::function<void()> task) override { push(std::move(task)); }

  void push(Event event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    ready_.notify_one();
  }

  Event next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !events_.empty(); });
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  quorvia::WorkerPool pool_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
};

// The answer, then the line break: a whole store's answer is not copied to add one byte.
void write_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Only std::cin is a C++ stream here; unsynchronised, it reads in blocks instead of by character.
  std::ios::sync_with_stdio(false);
  std::filesystem::path install_dir;
  std::string kill_at_step;
  std::optional<std::filesystem::path> updater_module;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--install-dir" && i + 1 < argc) {
      install_dir = argv[++i];
    } else if (arg == "--updater-module" && i + 1 < argc) {
      updater_module = argv[++i];
    } else if (arg == "--kill-at-install-step" && i + 1 < argc) {
      kill_at_step = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: quorvia-command-host [--install-dir DIR] [--updater-module FILE] "
                   "[--kill-at-install-step STEP]\n");
      return 2;
    }
  }

  auto started = quorvia::set_up_shell(quorvia::built_in_settings(), quorvia::gtk::user_folders());
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().text.c_str());
    return 1;
  }
  quorvia::StartedShell shell = std::move(started).value();
  quorvia::CommandContext context = quorvia::command_context(shell);
  // As the program: the updater module is opened at start and loaded on the first update command.
  context.update.updater_module = updater_module ? std::make_shared<quorvia::update::UpdaterModule>(*updater_module)
                                                 : quorvia::update::UpdaterModule::beside_this_program();
  if (!install_dir.empty()) {
    context.update.install_dir = install_dir;
    context.update.program_name = "quorvia";
    quorvia::tidy_after_interrupted_install(context.update);
  }
  if (!kill_at_step.empty()) {
    context.update.on_install_step = [kill_at_step](std::string_view step) {
      if (step == kill_at_step) raise(SIGKILL);
    };
  }

  // A whole store's answer is megabytes: a larger pipe takes it in a few writes instead of a turn
  // between the two processes for every 64 KiB. Output that is not a pipe keeps its own size.
  fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);

  HostLoop loop;
  quorvia::Bridge bridge(context, shell.permissions, loop, {.announce_restart = true});

  std::thread([&loop] {
    std::string line;
    while (std::getline(std::cin, line)) loop.push(LineRead{line});
    loop.push(InputClosed{});
  }).detach();

  bool input_closed = false;
  while (!input_closed || bridge.busy()) {
    Event event = loop.next();
    std::visit(quorvia::Overloaded{
                   [](std::function<void()>& task) { task(); },
                   [&](InputClosed) { input_closed = true; },
                   [&](LineRead& line) {
                     if (line.text.find_first_not_of(" \t\r") == std::string::npos) return;  // blank lines are skipped
                     bridge.call(quorvia::kMainWindow, std::move(line.text), write_line);
                   },
               },
               event);
  }
  std::fflush(stdout);
  // Detached workers may still be blocked on a printer or a download: do not wait for them.
  _exit(0);
}
