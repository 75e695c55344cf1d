// The command table and its dispatch: the one way pages reach native services. The bridge that
// carries calls as text is in lib/bridge.h.
//
// A call goes: permission check (by the calling frame's own address) -> look-up by exact name ->
// argument reading (plain-text rejection on failure, no command code runs) -> the command's job,
// on the main thread ("main") or on the worker pool ("background") -> one answer.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lib/args.h"
#include "lib/json.h"
#include "lib/permissions.h"
#include "lib/result.h"
#include "lib/url.h"

namespace quorvia {

namespace store {
class Store;
}
namespace update {
class PendingRestart;
class UpdaterModule;
}

// A new version installed by `install_update`, on trial: the caller restarts into it instead of
// answering (restart_into_new_version). Dropped without restarting, the previous version comes back.
struct Restart {
  std::shared_ptr<update::PendingRestart> pending;
};

// A command's JSON result. Unlike `Json`, it keeps members in the order they were added, since
// some answers have a fixed member order (`version` then `notes`); a `Json` value converts to it
// with its members ordered by name.
using Answer = nlohmann::ordered_json;

// A result already written as JSON text (compact, one valid value), which goes into the answer as
// it is: the store's reads copy the text they keep instead of building a tree and writing it again.
struct AnswerText {
  std::string json;
};

// A command's answer: its result (null when it has none), as a value or as text, its
// `{code, message}` failure, a plain-text refusal from the bridge, or a restart into a freshly
// installed version.
using Outcome = std::variant<Answer, AnswerText, Error, Rejection, Restart>;

// The updater's settings, fixed at build time except where a test host overrides them.
struct UpdateSettings {
  std::string feed_url;       // with {{target}} still in it
  std::string public_key;     // Base64 text of the minisign public key file
  std::string target;         // "linux"
  std::string arch;           // "x86_64"
  std::string current_version;
  std::filesystem::path install_dir;  // the folder the running program was installed as
  std::filesystem::path program_name; // the program inside it that a restart starts
  // The updater's network, signature and unpacking code, installed with the program and loaded
  // on the first update command. None: the update commands answer as when the updater fails.
  std::shared_ptr<update::UpdaterModule> updater_module;
  // Test hosts only: told of each install step ("unpacked", "recorded", "swapped").
  std::function<void(std::string_view step)> on_install_step;
};

// Native state shared by all commands for the life of the process.
struct CommandContext {
  std::string hosted_url;                 // the hosted app address exactly as set
  store::Store* store = nullptr;
  std::filesystem::path config_dir;       // per-user configuration folder (printer.json)
  UpdateSettings update;
};

enum class Runs { Main, Background };

// A command bound to its arguments, ready to run.
struct Job {
  Job() = default;
  template <typename Run>
    requires std::is_invocable_r_v<Outcome, Run&>
  Job(Run run, std::string lane = {})  // NOLINT: a callable is a job in the default lane
      : run(std::move(run)), lane(std::move(lane)) {}

  Outcome operator()() const { return run(); }

  std::function<Outcome()> run;
  // Background jobs that name the same lane (one printer) share a few workers and never hold up
  // jobs of other lanes. Empty: the pool's general lane.
  std::string lane;
};

// Which pages may call a command: built-in pages may call every command; the hosted app's pages
// only those opened to them.
enum class Access { BuiltinPages, BuiltinAndHostedPages };

// What the bridge accepts for an argument. The till pages state the same shapes for the commands
// they call (pages/till/lib/bridge/desktopCommands.ts); a test compares the two lists.
enum class ArgShape {
  String,
  AnyJson,        // any JSON value, null included
  KeyValuePairs,  // an array of [key string, any value] pairs
  Receipt,        // a receipt document
  PrinterSettings,
};
// The shape's name in the pages' list: "string", "json", "entries", "receipt", "printer settings".
std::string_view arg_shape_name(ArgShape shape);

struct Arg {
  std::string_view key;
  ArgShape shape;
  bool optional = false;  // absent or null: "not given"
};

// One row of the command table: everything about a command but its code.
struct Command {
  std::string_view name;
  Runs runs;
  Access access;
  // The arguments `bind` reads, in the order it checks them; keys not listed here are ignored.
  std::vector<Arg> args;
  // Reads the arguments. Runs on the main thread, before any command code.
  std::function<Expected<Job, Rejection>(const CallArgs& args, CommandContext& ctx)> bind;
  // The answer when the job escapes with an exception: the command's own failure.
  std::function<Outcome()> on_fault;
};

// Every command pages can call, in a fixed order: the hosted app's permission set lists its
// commands in this order.
std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// How the dispatcher reaches threads: the main loop and the worker pool.
class Executor {
 public:
  virtual ~Executor() = default;
  // Runs `task` on the worker pool, in `lane` (see Job::lane).
  virtual void run_in_background(std::function<void()> task, const std::string& lane) = 0;
  virtual void post_to_main(std::function<void()> task) = 0;
};

using Reply = std::function<void(Outcome)>;

// A call as the bridge delivers it, read from the text of {"id", "page", "command", "args"}.
// The window's transport gives the page address beside the page's own text instead (see
// read_call_message).
struct CallMessage {
  Json id;  // any JSON value; null when absent
  std::string page;
  std::string command;
  CallArgs args;  // null when absent
};
// Text that is not such a call: the id, when it had one, and the plain-text refusal.
struct UnreadableCall {
  Json id;
  Rejection rejection;
};
// Reads a call's text. When `page` is given (by the window's transport, which took it from the
// calling frame itself), the text needs no "page", and a "page" in it is ignored: nothing a page
// writes can stand in for its own address.
Expected<CallMessage, UnreadableCall> read_call_message(std::string_view text,
                                                        std::optional<std::string> page = std::nullopt);
// Calls at least this long are read by the fast parser, which keeps the values a store write takes
// as text (see KeptArgText); below it the full parser is as quick.
inline constexpr std::size_t kReadQuicklyFrom = 16 * 1024;
// The reply to a call that arrived as message text: the call's "id" (null when the text could not
// be read) and its outcome.
using MessageReply = std::function<void(const Json& id, Outcome)>;

// Messages at least this long are read off the main thread (see Dispatcher::call_message).
inline constexpr std::size_t kReadOffMainFrom = 256 * 1024;

class Dispatcher {
 public:
  Dispatcher(CommandContext& ctx, const PermissionTable& permissions, Executor& executor)
      : ctx_(ctx), permissions_(permissions), executor_(executor) {}

  // Called on the main thread for each call from a page. `page` is the calling frame's own
  // address. `reply` is called exactly once, on the main thread: at once for refusals, later for
  // "background" commands, and for "main" commands as soon as every earlier "main" call has
  // answered (at once, unless a large call is still being read).
  void call(std::string_view window, std::string_view page, std::string_view command, const CallArgs& args,
            Reply reply);

  // A call as the bridge delivers it: the text of {"id", "page", "command", "args"}, where "page"
  // was added by the bridge itself. Text that cannot be read is refused with a plain text. A
  // message of kReadOffMainFrom bytes or more is read, and its arguments bound (a large value
  // encoded), on the worker pool, so that a page sending a huge value never freezes the window;
  // it keeps its place among the "main" commands, which still run one at a time in the order the
  // pages called them. Called on the main thread; `reply` is called once, on the main thread.
  void call_message(std::string_view window, std::string text, MessageReply reply);
  // The same for a call whose page address the window's transport gives beside the page's text
  // of {"id", "command", "args"} (see read_call_message).
  void call_message(std::string_view window, std::string page, std::string text, MessageReply reply);

 private:
  // A "main" call's place in line; it runs once it is ready and every call before it has run.
  struct Turn {
    bool ready = false;
    std::function<void()> run;  // the job and its reply; empty when nothing is left to run
  };

  const Command* admit(std::string_view window, std::string_view page, std::string_view command_name,
                       const Reply& reply);
  const std::optional<Url>& page_url(std::string_view page);
  void take_message(std::string_view window, std::optional<std::string> page, std::string text, MessageReply reply);
  Expected<Job, Rejection> bind(const Command& command, const CallArgs& args);
  void start(const Command& command, Expected<Job, Rejection> bound, Reply reply,
             const std::shared_ptr<Turn>& turn);
  void read_off_main(std::string_view window, std::optional<std::string> page, std::string text,
                     MessageReply reply);
  void run_ready_turns();

  CommandContext& ctx_;
  const PermissionTable& permissions_;
  Executor& executor_;
  std::deque<std::shared_ptr<Turn>> turns_;  // "main" calls waiting for their turn, in call order
  bool running_turns_ = false;
  // The last page address checked and how it parsed: a page calls many times from one address,
  // and the parse is the same every time.
  std::string last_page_;
  std::optional<Url> last_page_url_;
};

// Runs a job inside the command's error boundary: no exception leaves it.
Outcome run_guarded(const Command& command, const Job& job);

// The `{code, message}` object pages receive, members in that order.
Answer error_json(const Error& error);

}  // namespace quorvia
