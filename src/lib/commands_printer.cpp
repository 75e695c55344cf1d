// The printing commands. Binding reads and checks the arguments on the main thread; the jobs of
// the background commands (list, print, drawer) do all the slow work, encoding included, on the
// worker pool, so the window never waits for a printer.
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

// Settings passed with a call serve that call only and are never saved.
Result<PrinterSettings> settings_for_call(const std::optional<PrinterSettings>& given,
                                          const std::filesystem::path& config_dir) {
  if (given) return *given;
  if (auto saved = printer::saved_settings(config_dir)) return *saved;
  return printer::printer_not_set_up();
}

}  // namespace

Expected<Job, Rejection> bind_list_printers(const Json&, CommandContext&) {
  return Job([]() -> Outcome { return Json(printer::list()); });
}

Expected<Job, Rejection> bind_printer_settings(const Json&, CommandContext& ctx) {
  return Job([config_dir = ctx.config_dir]() -> Outcome {
    if (auto saved = printer::saved_settings(config_dir)) return printer::settings_json(*saved);
    return Json(nullptr);
  });
}

Expected<Job, Rejection> bind_save_printer_settings(const Json& args, CommandContext& ctx) {
  ArgReader reader(args, "save_printer_settings");
  QUORVIA_ASSIGN_OR_RETURN(const Json value, reader.object("settings"));
  auto settings = printer::read_settings(value);
  if (!settings) return reader.invalid("settings", "is not a valid printer set-up: " + settings.error());
  return Job([settings = std::move(settings).value(), config_dir = ctx.config_dir]() -> Outcome {
    return answer(printer::save_settings(config_dir, settings));
  });
}

Expected<Job, Rejection> bind_print_receipt(const Json& args, CommandContext& ctx) {
  ArgReader reader(args, "print_receipt");
  QUORVIA_ASSIGN_OR_RETURN(const Json value, reader.object("receipt"));
  auto receipt = escpos::read_receipt(value);
  if (!receipt) return reader.invalid("receipt", "is not a valid receipt: " + receipt.error());
  QUORVIA_ASSIGN_OR_RETURN(auto given, given_settings(reader));
  return Job([receipt = std::move(receipt).value(), given = std::move(given), config_dir = ctx.config_dir]() -> Outcome {
    QUORVIA_ASSIGN_OR_RETURN(const PrinterSettings settings, settings_for_call(given, config_dir));
    // The cash-drawer flag plays no part here: a receipt never opens the drawer.
    const escpos::Bytes bytes = escpos::encode(receipt, settings.paper_width);
    return answer(printer::send(settings.connection, bytes));
  });
}

Expected<Job, Rejection> bind_open_cash_drawer(const Json& args, CommandContext& ctx) {
  ArgReader reader(args, "open_cash_drawer");
  QUORVIA_ASSIGN_OR_RETURN(auto given, given_settings(reader));
  return Job([given = std::move(given), config_dir = ctx.config_dir]() -> Outcome {
    QUORVIA_ASSIGN_OR_RETURN(const PrinterSettings settings, settings_for_call(given, config_dir));
    if (!settings.cash_drawer) return printer::drawer_not_set_up();
    return answer(printer::send(settings.connection, escpos::drawer_pulse()));
  });
}

Outcome printer_fault() { return printer::printing_stopped(); }

}  // namespace quorvia
