/*
 * Holds the command table and carries a page's call from text to its reply: read_call_message
 * reads it, admit checks the permission and finds the table row, bind makes a Job of the
 * arguments, and start sends that job to the pool or into its Turn. Large messages take the same
 * steps but hop between the pool and the main thread, so their Turn is queued before the first
 * hop. The queue and the page address cache are touched on the main thread only. Once queued, a
 * Turn must be marked ready on every path, refusals included, or the main commands behind it never
 * run.
 */
#include "lib/commands.h"

#include "lib/call_reader.h"

#include "lib/commands_printer.h"
#include "lib/commands_store.h"
#include "lib/commands_update.h"

namespace quorvia {

namespace {

Expected<Job, Rejection> bind_hosted_url(const CallArgs&, CommandContext& ctx) {
  return Job([url = ctx.hosted_url]() -> Outcome { return Answer(url); });
}

// The fault answer of commands that report a failure as plain null instead of an error.
Outcome null_answer() { return Answer(nullptr); }

constexpr Arg kPart{"part", ArgShape::String};
constexpr Arg kKey{"key", ArgShape::String};
constexpr Arg kGivenSettings{"settings", ArgShape::PrinterSettings, /*optional=*/true};

std::span<const Command> table() {
  using enum Runs;
  using enum Access;
  // Built once, on the first call, and never changed or destroyed before exit. Queued jobs rely on
  // this: they keep pointers and references to these rows across threads.
  static const Command commands[] = {
      {"hosted_url", Main, BuiltinPages, {}, bind_hosted_url, null_answer},
      {"check_update", Background, BuiltinPages, {}, bind_check_update, null_answer},
      {"install_update", Background, BuiltinPages, {}, bind_install_update, update_fault},
      {"list_printers", Background, BuiltinAndHostedPages, {}, bind_list_printers, printer_fault},
      {"printer_settings", Main, BuiltinAndHostedPages, {}, bind_printer_settings, null_answer},
      {"save_printer_settings", Main, BuiltinAndHostedPages, {{"settings", ArgShape::PrinterSettings}},
       bind_save_printer_settings, printer_fault},
      {"print_receipt", Background, BuiltinAndHostedPages, {{"receipt", ArgShape::Receipt}, kGivenSettings},
       bind_print_receipt, printer_fault},
      {"open_cash_drawer", Background, BuiltinAndHostedPages, {kGivenSettings}, bind_open_cash_drawer,
       printer_fault},
      {"store_get", Main, BuiltinAndHostedPages, {kPart, kKey}, bind_store_get, store_fault},
      {"store_set", Main, BuiltinAndHostedPages, {kPart, kKey, {"value", ArgShape::AnyJson}}, bind_store_set,
       store_fault},
      {"store_set_many", Main, BuiltinAndHostedPages, {kPart, {"entries", ArgShape::KeyValuePairs}},
       bind_store_set_many, store_fault},
      {"store_delete", Main, BuiltinAndHostedPages, {kPart, kKey}, bind_store_delete, store_fault},
      {"store_all", Main, BuiltinAndHostedPages, {kPart}, bind_store_all, store_fault},
      {"store_keys", Main, BuiltinAndHostedPages, {kPart}, bind_store_keys, store_fault},
  };
  return commands;
}

// Large calls are read a few at a time, beside the printers' lanes.
constexpr std::string_view kReadingLane = "reading large calls";

}  // namespace

Expected<CallMessage, UnreadableCall> read_call_message(std::string_view text, std::optional<std::string> page) {
  // The page is lent, not moved, to the fast parser: if that refuses the text, the code below
  // still needs it.
  if (text.size() >= kReadQuicklyFrom)
    if (auto message = read_call_quickly(text, page)) return std::move(*message);
  // Short calls, and whatever the fast parser refuses: the full parser reads them, or says why not.
  Json call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse gives a discarded value, which is not an object either.
  // Broken text and a valid [1] therefore get the same refusal, with a null id.
  if (!call.is_object()) return UnreadableCall{nullptr, {"The call could not be read: it must be one JSON object."}};
  CallMessage message;
  // Taken before the other checks so that their refusals can carry the id back to the caller.
  if (auto id = call.find("id"); id != call.end()) message.id = std::move(*id);
  auto command = call.find("command");
  if (page) {
    if (command == call.end() || !command->is_string())
      return UnreadableCall{message.id, {"The call could not be read: it needs \"command\" as a string."}};
    message.page = std::move(*page);
  } else {
    auto written_page = call.find("page");
    if (written_page == call.end() || !written_page->is_string() || command == call.end() || !command->is_string())
      return UnreadableCall{message.id, {"The call could not be read: it needs \"page\" and \"command\" as strings."}};
    // get_ref throws on a value of another type, so the string checks above must come first.
    // Moving through the reference avoids copying the text.
    message.page = std::move(written_page->get_ref<std::string&>());
  }
  message.command = std::move(command->get_ref<std::string&>());
  if (auto args = call.find("args"); args != call.end()) message.args = std::move(*args);
  return message;
}

std::span<const Command> command_table() { return table(); }

std::string_view arg_shape_name(ArgShape shape) {
  switch (shape) {
    case ArgShape::String: return "string";
    case ArgShape::AnyJson: return "json";
    case ArgShape::KeyValuePairs: return "entries";
    case ArgShape::Receipt: return "receipt";
    case ArgShape::PrinterSettings: return "printer settings";
  }
  return "unknown";
}

// Compares names exactly, case included, and gives null when none matches. The pointer stays valid
// until the program exits, as the table is static.
const Command* find_command(std::string_view name) {
  for (const auto& command : table())
    if (command.name == name) return &command;
  return nullptr;
}

Answer error_json(const Error& error) {
  Answer j = Answer::object();
  j["code"] = error.code;
  j["message"] = error.message;
  return j;
}

// There are two layers because on_fault may throw as well: a print job that throws answers with
// printer_fault, and only if that throws too does the fixed desktop_failed error go out.
Outcome run_guarded(const Command& command, const Job& job) {
  try {
    return job();
  } catch (...) {
    try {
      return command.on_fault();
    } catch (...) {
      return Error{"desktop_failed", "Something went wrong on this PC. Try again."};
    }
  }
}

// A null result means the refusal has already been sent through `reply`, so the caller must not
// answer again. The permission is checked before the name is looked up.
const Command* Dispatcher::admit(std::string_view window, std::string_view page, std::string_view command_name,
                                 const Reply& reply) {
  if (!permissions_.permits(window, page_url(page), command_name)) {
    reply(Rejection{"The command " + std::string(command_name) + " is not allowed on this page."});
    return nullptr;
  }
  const Command* command = find_command(command_name);
  if (!command) reply(Rejection{"There is no command called " + std::string(command_name) + "."});
  return command;
}

const std::optional<Url>& Dispatcher::page_url(std::string_view page) {
  if (page != last_page_) {
    // Parsed before the address is recorded: if parse_url throws, the old address and its old
    // result still belong together. The reference returned is overwritten by the next different
    // address.
    last_page_url_ = parse_url(page);
    last_page_ = page;
  }
  return last_page_url_;
}

// Turns an exception from reading the arguments into a refusal, so callers only have to handle the
// returned value. Large messages bring this call onto a pool thread.
Expected<Job, Rejection> Dispatcher::bind(const Command& command, const CallArgs& args) {
  try {
    return command.bind(args, ctx_);
  } catch (...) {
    return Rejection{"The command " + std::string(command.name) + " was refused: its arguments could not be read."};
  }
}

// Sends a bound call on its way: a refusal answers at once, a "background" job goes to the pool,
// and a "main" job runs in `turn`, which holds its place in line.
void Dispatcher::start(const Command& command, Expected<Job, Rejection> bound, Reply reply,
                       const std::shared_ptr<Turn>& turn) {
  if (!bound) {
    reply(std::move(bound).error());
  } else if (command.runs == Runs::Background) {
    // Copied out first, because the job is moved into the task in the same call that takes the
    // lane, and the order in which arguments are evaluated is not fixed.
    const std::string lane = bound.value().lane;
    executor_.run_in_background(
        [this, &command, job = std::move(bound).value(), reply = std::move(reply)]() mutable {
          Outcome outcome = run_guarded(command, job);
          // The job ran on the pool, but replies belong to the main thread, so the outcome is
          // posted back there.
          executor_.post_to_main([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
            reply(std::move(outcome));
          });
        },
        lane);
  } else {
    // Job and reply form one step, so the next turn starts only after this call has been answered.
    turn->run = [&command, job = std::move(bound).value(), reply = std::move(reply)] {
      reply(run_guarded(command, job));
    };
  }
  // Reached for refused and background calls too. Their `run` is empty, so the turn just steps
  // aside and lets those behind it go on.
  turn->ready = true;
  run_ready_turns();
}

void Dispatcher::run_ready_turns() {
  if (running_turns_) return;  // a reply that calls again: the loop below picks the new call up
  running_turns_ = true;
  // Stops at the first turn that is not ready: with a large call A still being read and B ready, B
  // waits, and when A becomes ready both run, A first.
  while (!turns_.empty() && turns_.front()->ready) {
    // Taken off the queue before it runs, since its reply may call again and add to turns_. The
    // local pointer keeps the turn alive meanwhile.
    std::shared_ptr<Turn> turn = std::move(turns_.front());
    turns_.pop_front();
    if (turn->run) turn->run();
  }
  running_turns_ = false;
}

void Dispatcher::call(std::string_view window, std::string_view page, std::string_view command_name,
                      const CallArgs& args, Reply reply) {
  const Command* command = admit(window, page, command_name, reply);
  if (!command) return;
  // Queued only once admitted, so a refused call takes no place in line, and before start, which
  // runs the queue.
  auto turn = std::make_shared<Turn>();
  turns_.push_back(turn);
  start(*command, bind(*command, args), std::move(reply), turn);
}

void Dispatcher::call_message(std::string_view window, std::string text, MessageReply reply) {
  take_message(window, std::nullopt, std::move(text), std::move(reply));
}

void Dispatcher::call_message(std::string_view window, std::string page, std::string text, MessageReply reply) {
  take_message(window, std::move(page), std::move(text), std::move(reply));
}

void Dispatcher::take_message(std::string_view window, std::optional<std::string> page, std::string text,
                              MessageReply reply) {
  // The limit itself counts as large: 262,144 bytes go to the pool, 262,143 are read here.
  if (text.size() >= kReadOffMainFrom) {
    read_off_main(window, std::move(page), std::move(text), std::move(reply));
    return;
  }
  auto message = read_call_message(text, std::move(page));
  if (!message) {
    reply(message.error().id, std::move(message.error().rejection));
    return;
  }
  // The id is copied into the reply because a background command answers after this message is
  // gone.
  call(window, message->page, message->command, message->args,
       [reply = std::move(reply), id = message->id](Outcome outcome) { reply(id, std::move(outcome)); });
}

// Reading the message and binding its arguments (encoding a large value) run on the pool; the
// main thread only checks the permission, and runs a "main" job in its turn. The parsed message
// travels by shared pointer and is dropped on the pool, so the main thread never frees it either.
void Dispatcher::read_off_main(std::string_view window, std::optional<std::string> page, std::string text,
                               MessageReply reply) {
  auto turn = std::make_shared<Turn>();
  turns_.push_back(turn);  // main commands called after this one wait for it
  // The window name is copied into a string, since the caller's view may not last until the pool
  // runs the task.
  executor_.run_in_background(
      [this, turn, window = std::string(window), page = std::move(page), text = std::move(text),
       reply = std::move(reply)]() mutable {
        auto message =
            std::make_shared<Expected<CallMessage, UnreadableCall>>(read_call_message(text, std::move(page)));
        // Swapping with an empty string gives the buffer back now, on the pool; clear() could keep
        // the memory until the task is destroyed.
        std::string().swap(text);
        executor_.post_to_main([this, turn, window = std::move(window), message = std::move(message),
                                reply = std::move(reply)]() mutable {
          if (!*message) {
            // Answered before the turn is released, so this refusal goes out ahead of the main
            // commands waiting behind it.
            reply(message->error().id, std::move(message->error().rejection));
            turn->ready = true;
            run_ready_turns();
            return;
          }
          // Holds its own copy of the id, because the message is dropped on the pool before the
          // answer is sent.
          Reply answer = [reply = std::move(reply), id = message->value().id](Outcome outcome) {
            reply(id, std::move(outcome));
          };
          const CallMessage& call = message->value();
          // The permission can be checked only now, as the command name comes from the text just
          // read.
          const Command* command = admit(window, call.page, call.command, answer);
          if (!command) {
            // An empty task: its one purpose is to carry the message to the pool and let it be
            // freed there.
            executor_.run_in_background([message = std::move(message)] {}, std::string(kReadingLane));
            turn->ready = true;
            run_ready_turns();
            return;
          }
          executor_.run_in_background(
              [this, turn, command, message = std::move(message), answer = std::move(answer)]() mutable {
                auto bound = std::make_shared<Expected<Job, Rejection>>(bind(*command, message->value().args));
                // The bound job outlives the message from here on, so a command's bind must copy
                // or move out what its job needs and keep no reference to the arguments.
                message.reset();
                executor_.post_to_main([this, turn, command, bound = std::move(bound), answer = std::move(answer)] {
                  // Back on the main thread, start marks the turn ready whatever bind returned,
                  // which lets the queue move on.
                  start(*command, std::move(*bound), answer, turn);
                });
              },
              std::string(kReadingLane));
        });
      },
      std::string(kReadingLane));
}

}  // namespace quorvia
