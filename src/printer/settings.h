// The one receipt-printer set-up of this PC, kept in printer.json in the per-user configuration
// folder. Read afresh on every use (no cache), so a save takes effect with the next print.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "escpos/receipt.h"
#include "lib/result.h"
#include "printer/connection.h"

namespace quorvia::printer {

struct PrinterSettings {
  Connection connection;
  escpos::PaperWidth paper_width = escpos::PaperWidth::Mm58;
  bool cash_drawer = false;

  friend bool operator==(const PrinterSettings&, const PrinterSettings&) = default;
};

// The settings in `value` (a page's argument or the file's content), or a short description of
// the first fault. Members of the other connection kind and unknown members are ignored; not
// validated here (`validate` is, before any use).
Expected<PrinterSettings, std::string> read_settings(const nlohmann::json& value);

// The settings as pages receive them: `connection`, `printerName` or `host` and `port`,
// `paperWidth`, `cashDrawer`.
nlohmann::ordered_json settings_json(const PrinterSettings& settings);

// The exact content of printer.json: two-space indented JSON, members in the order connection,
// printerName (or host, port), paperWidth, cashDrawer, and no line break after the closing brace.
std::string settings_file_text(const PrinterSettings& settings);

// printer.json inside `config_dir`; "printer_failed" when there is no configuration folder.
Result<std::filesystem::path> settings_path(const std::filesystem::path& config_dir);

// The saved settings. A missing, unreadable or damaged file reads as "not set up" (nullopt),
// never as an error: the next save repairs it.
std::optional<PrinterSettings> saved_settings(const std::filesystem::path& config_dir);

// Validates the connection, then replaces printer.json (creating its folder). Nothing is written
// when validation fails. The new content goes to a temporary file that is renamed over the old
// one, so a crash or a full disk leaves either the old file or the new one, never half of one.
Status save_settings(const std::filesystem::path& config_dir, const PrinterSettings& settings);

}  // namespace quorvia::printer
