// The printing commands. Binding reads and checks the arguments and picks the settings on the main
// thread; the jobs of the background commands (list, print, drawer) do all the slow work, encoding
// included, on the worker pool, so the window never waits for a printer, and each printer has its
// own lane there, so no printer waits for another.
#include "lib/commands_printer.h"

#include <optional>

#include "escpos/encoder.h"
#include "escpos/receipt_json.h"
#include "lib/args.h"
#include "printer/settings.h"
#include "printer/transport.h"

namespace quorvia {

namespace {

using printer::PrinterSettings;

Outcome answer(const Status& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

// The `settings` argument: absent or null means "use the saved set-up" (nullopt); an object must
// be a whole set-up, and anything else is refused like any argument of the wrong shape.
Expected<std::optional<PrinterSettings>, Rejection> given_settings(const ArgReader& reader) {
  std::optional<Json> value = reader.optional("settings");
  if (!value) return std::optional<PrinterSettings>();
  auto settings = printer::read_settings(*value);
  if (!settings) return reader.invalid("settings", "is not a valid printer set-up: " + settings.error());
  return std::optional<PrinterSettings>(std::move(settings).value());
}

// Calls to one printer share a few workers and never hold up calls to another (see WorkerPool);
// listing the queues has a lane of its own.
const std::string kListingLane = "print system listing";

// Settings passed with a call serve that call only and are never saved. The saved ones are read
// when the call arrives, on the main thread (a small local file), so that the call can be
// scheduled by the printer it goes to.
Result<PrinterSettings> settings_for_call(const std::optional<PrinterSettings>& given,
                                          const std::filesystem::path& config_dir) {
  if (given) return *given;
  if (auto saved = printer::saved_settings(config_dir)) return *saved;
  return printer::printer_not_set_up();
}

}  // namespace

Expected<Job, Rejection> bind_list_printers(const CallArgs&, CommandContext&) {
  return Job([]() -> Outcome { return Json(printer::list()); }, kListingLane);
}

Expected<Job, Rejection> bind_printer_settings(const CallArgs&, CommandContext& ctx) {
  return Job([config_dir = ctx.config_dir]() -> Outcome {
    if (auto saved = printer::saved_settings(config_dir)) return printer::settings_json(*saved);
    return Json(nullptr);
  });
}

Expected<Job, Rejection> bind_save_printer_settings(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "save_printer_settings");
  QUORVIA_ASSIGN_OR_RETURN(const Json value, reader.object("settings"));
  auto settings = printer::read_settings(value);
  if (!settings) return reader.invalid("settings", "is not a valid printer set-up: " + settings.error());
  return Job([settings = std::move(settings).value(), config_dir = ctx.config_dir]() -> Outcome {
    return answer(printer::save_settings(config_dir, settings));
  });
}

Expected<Job, Rejection> bind_print_receipt(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "print_receipt");
  QUORVIA_ASSIGN_OR_RETURN(const Json value, reader.object("receipt"));
  auto receipt = escpos::read_receipt(value);
  if (!receipt) return reader.invalid("receipt", "is not a valid receipt: " + receipt.error());
  QUORVIA_ASSIGN_OR_RETURN(auto given, given_settings(reader));
  Result<PrinterSettings> settings = settings_for_call(given, ctx.config_dir);
  if (!settings) return Job([error = settings.error()]() -> Outcome { return error; });
  const std::string lane = printer::destination(settings->connection);
  return Job(
      [receipt = std::move(receipt).value(), settings = std::move(settings).value()]() -> Outcome {
        // The cash-drawer flag plays no part here: a receipt never opens the drawer.
        const escpos::Bytes bytes = escpos::encode(receipt, settings.paper_width);
        return answer(printer::send(settings.connection, bytes));
      },
      lane);
}

Expected<Job, Rejection> bind_open_cash_drawer(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "open_cash_drawer");
  QUORVIA_ASSIGN_OR_RETURN(auto given, given_settings(reader));
  Result<PrinterSettings> settings = settings_for_call(given, ctx.config_dir);
  if (!settings) return Job([error = settings.error()]() -> Outcome { return error; });
  if (!settings->cash_drawer) return Job([]() -> Outcome { return printer::drawer_not_set_up(); });
  const std::string lane = printer::destination(settings->connection);
  return Job(
      [connection = std::move(settings).value().connection]() -> Outcome {
        return answer(printer::send(connection, escpos::drawer_pulse()));
      },
      lane);
}

Outcome printer_fault() { return printer::printing_stopped(); }

}  // namespace quorvia
