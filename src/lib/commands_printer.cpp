// Placeholder until the printer engine lands: every command answers the fault error.
#include "lib/commands_printer.h"

namespace quorvia {
namespace {
Expected<Job, Rejection> not_ready(CommandContext&) { return Job([] { return printer_fault(); }); }
}  // namespace
Expected<Job, Rejection> bind_list_printers(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_printer_settings(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_save_printer_settings(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_print_receipt(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_open_cash_drawer(const Json&, CommandContext& c) { return not_ready(c); }
Outcome printer_fault() { return Error{"printer_failed", "Printing stopped. Try again."}; }
}  // namespace quorvia
