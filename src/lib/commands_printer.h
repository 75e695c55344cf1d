// The printing commands: printer list, saved settings, receipts and the cash drawer.
#pragma once

#include "lib/commands.h"

namespace quorvia {

Expected<Job, Rejection> bind_list_printers(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_printer_settings(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_save_printer_settings(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_print_receipt(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_open_cash_drawer(const CallArgs& args, CommandContext& ctx);
// "printer_failed": the answer when a printing command faults.
Outcome printer_fault();

}  // namespace quorvia
