#include "lib/commands.h"

#include <array>

#include "lib/command_names.h"
#include "lib/commands_printer.h"
#include "lib/commands_store.h"
#include "lib/commands_update.h"

namespace quorvia {

namespace {

Expected<Job, Rejection> bind_hosted_url(const Json&, CommandContext& ctx) {
  return Job([url = ctx.hosted_url]() -> Outcome { return Answer(url); });
}

Outcome null_answer() { return Answer(nullptr); }

const std::array<Command, 14>& table() {
  static const std::array<Command, 14> commands = {{
      {"hosted_url", Runs::Main, bind_hosted_url, null_answer},
      {"check_update", Runs::Background, bind_check_update, null_answer},
      {"install_update", Runs::Background, bind_install_update, update_fault},
      {"list_printers", Runs::Background, bind_list_printers, printer_fault},
      {"printer_settings", Runs::Main, bind_printer_settings, null_answer},
      {"save_printer_settings", Runs::Main, bind_save_printer_settings, printer_fault},
      {"print_receipt", Runs::Background, bind_print_receipt, printer_fault},
      {"open_cash_drawer", Runs::Background, bind_open_cash_drawer, printer_fault},
      {"store_get", Runs::Main, bind_store_get, store_fault},
      {"store_set", Runs::Main, bind_store_set, store_fault},
      {"store_set_many", Runs::Main, bind_store_set_many, store_fault},
      {"store_delete", Runs::Main, bind_store_delete, store_fault},
      {"store_all", Runs::Main, bind_store_all, store_fault},
      {"store_keys", Runs::Main, bind_store_keys, store_fault},
  }};
  return commands;
}

}  // namespace

std::span<const Command> command_table() { return table(); }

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

void Dispatcher::call(std::string_view window, std::string_view page, std::string_view command_name,
                      const Json& args, Reply reply) {
  if (!permissions_.permits(window, parse_url(page), command_name)) {
    reply(Rejection{"The command " + std::string(command_name) + " is not allowed on this page."});
    return;
  }
  const Command* command = find_command(command_name);
  if (!command) {
    reply(Rejection{"There is no command called " + std::string(command_name) + "."});
    return;
  }
  Expected<Job, Rejection> bound = [&]() -> Expected<Job, Rejection> {
    try {
      return command->bind(args, ctx_);
    } catch (...) {
      return Rejection{"The command " + std::string(command_name) + " was refused: its arguments could not be read."};
    }
  }();
  if (!bound) {
    reply(bound.error());
    return;
  }
  if (command->runs == Runs::Main) {
    reply(run_guarded(*command, bound.value()));
    return;
  }
  const std::string lane = bound.value().lane;
  executor_.run_in_background(
      [this, command, job = std::move(bound.value()), reply = std::move(reply)]() mutable {
        Outcome outcome = run_guarded(*command, job);
        executor_.post_to_main([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
          reply(std::move(outcome));
        });
      },
      lane);
}

}  // namespace quorvia
