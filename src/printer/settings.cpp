/*
 * Converts the printer settings to and from JSON and keeps them in one file. Loading goes from
 * file text to parsed JSON to read_settings, which checks types and ranges; saved_settings turns a
 * failure on that path into nullopt. Saving runs validate on the connection, builds the text, and
 * lets replace_file swap it in through a temporary file. Both directions must agree on the member
 * names, so a change to one belongs in the readers and in ordered alike.
 */
#include "printer/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "lib/visit.h"
#include "printer/errors.h"
#include "printer/transport.h"

namespace quorvia::printer {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kFileName = "printer.json";

// The string member `key`, or nullptr when it is missing or not a string.
const std::string* string_member(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Tells a member of the wrong type from an absent one; it fits only after string_member has
// returned nullptr.
std::string no_string(const json& object, const char* key) {
  return std::string(key) + (object.contains(key) ? " must be a string" : " is missing");
}

Expected<Connection, std::string> read_connection(const json& value) {
  const std::string* kind = string_member(value, "connection");
  if (!kind) return no_string(value, "connection");
  if (*kind == "system") {
    const std::string* name = string_member(value, "printerName");
    if (!name) return no_string(value, "printerName");
    return Connection(System{*name});
  }
  if (*kind == "network") {
    const std::string* host = string_member(value, "host");
    if (!host) return no_string(value, "host");
    auto port = value.find("port");
    if (port == value.end()) return std::string("port is missing");
    // The range is checked on the 64-bit value, before narrowing: 65536 would otherwise become
    // port 0. Port 0 itself passes here and is refused by validate; 9100.0 is refused because JSON
    // reads it as floating point.
    if (!port->is_number_integer() || port->get<std::int64_t>() < 0 || port->get<std::int64_t>() > 65535)
      return std::string("port must be a whole number from 0 to 65535");
    return Connection(Network{*host, static_cast<std::uint16_t>(port->get<std::int64_t>())});
  }
  return std::string("connection must be \"system\" or \"network\"");
}

// The width is text, not a number: "58" is accepted, while a bare 58 gets the "must be" message.
Expected<escpos::PaperWidth, std::string> read_paper_width(const json& value) {
  const std::string* width = string_member(value, "paperWidth");
  if (width && *width == "58") return escpos::PaperWidth::Mm58;
  if (width && *width == "80") return escpos::PaperWidth::Mm80;
  if (!value.contains("paperWidth")) return std::string("paperWidth is missing");
  return std::string("paperWidth must be \"58\" or \"80\"");
}

const char* paper_width_text(escpos::PaperWidth width) { return width == escpos::PaperWidth::Mm58 ? "58" : "80"; }

// Members in the order of the file format; ordered_json keeps insertion order.
ordered_json ordered(const PrinterSettings& settings) {
  ordered_json out = ordered_json::object();
  std::visit(Overloaded{
                 [&](const System& queue) {
                   out["connection"] = "system";
                   out["printerName"] = queue.printer_name;
                 },
                 [&](const Network& network) {
                   out["connection"] = "network";
                   out["host"] = network.host;
                   out["port"] = network.port;
                 },
             },
             settings.connection);
  out["paperWidth"] = paper_width_text(settings.paper_width);
  out["cashDrawer"] = settings.cash_drawer;
  return out;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // For an empty file this sets failbit on `text`, not on `in`, so the result is an empty string,
  // which then fails to parse as JSON.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

bool write_fully(int fd, std::string_view text) {
  // write may take only part of the text, so what was taken is cut off the front and the rest is
  // tried again.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes `text` to a new file beside `path`, flushes it to disk, and renames it over `path`.
bool replace_file(const std::filesystem::path& path, std::string_view text) {
  // The process id separates programs and the counter separates saves within one: process 4321
  // first uses .printer.json.4321.0.tmp. O_EXCL makes open fail rather than write into an existing
  // file, and sharing the target's folder lets rename replace it in one step.
  static std::atomic<unsigned> counter{0};
  const auto temporary = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                                               "." + std::to_string(counter++) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The content must be on disk before the rename, or a crash could leave the final name pointing
  // at incomplete data.
  bool written = write_fully(fd, text) && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after a failed write; an error from
  // close also fails the save.
  written = (::close(fd) == 0) && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; the file is already in place, so a failure here is not one.
  if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

Expected<PrinterSettings, std::string> read_settings(const json& value) {
  if (!value.is_object()) return std::string("must be an object");
  PrinterSettings settings;
  QUORVIA_ASSIGN_OR_RETURN(settings.connection, read_connection(value));
  QUORVIA_ASSIGN_OR_RETURN(settings.paper_width, read_paper_width(value));
  // An absent cashDrawer keeps the default, false; a present one that isn't a boolean, even null,
  // is refused.
  if (auto drawer = value.find("cashDrawer"); drawer != value.end()) {
    if (!drawer->is_boolean()) return std::string("cashDrawer must be true or false");
    settings.cash_drawer = drawer->get<bool>();
  }
  return settings;
}

ordered_json settings_json(const PrinterSettings& settings) { return ordered(settings); }

std::string settings_file_text(const PrinterSettings& settings) { return ordered(settings).dump(2); }

Result<std::filesystem::path> settings_path(const std::filesystem::path& config_dir) {
  if (config_dir.empty()) return settings_folder_missing();
  return config_dir / kFileName;
}

std::optional<PrinterSettings> saved_settings(const std::filesystem::path& config_dir) {
  auto path = settings_path(config_dir);
  if (!path) return std::nullopt;
  auto text = read_file(*path);
  if (!text) return std::nullopt;
  const json value = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  auto settings = read_settings(value);
  if (!settings) return std::nullopt;
  return std::move(settings).value();
}

Status save_settings(const std::filesystem::path& config_dir, const PrinterSettings& settings) {
  QUORVIA_TRY_STATUS(validate(settings.connection));
  QUORVIA_ASSIGN_OR_RETURN(const auto path, settings_path(config_dir));
  std::error_code error;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return settings_not_saved();
  std::string text;
  try {
    // The text is complete before replace_file opens anything, so a failure here leaves the old
    // file as it was.
    text = settings_file_text(settings);
  } catch (const json::exception&) {
    return settings_not_saved();  // a text that is not valid UTF-8 cannot be written as JSON
  }
  if (!replace_file(path, text)) return settings_not_saved();
  return ok_status();
}

}  // namespace quorvia::printer
