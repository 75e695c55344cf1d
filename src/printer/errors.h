// Every error of the printing operations and commands, with the exact sentences staff see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace quorvia::printer {

// The error of every printing operation: `{code, message}` like every native service's.
using PrintError = Error;

inline constexpr std::string_view kChooseAPrinter = "Choose a printer.";
inline constexpr std::string_view kEnterIpAddress = "Enter the printer's IP address, for example 192.168.1.50.";
inline constexpr std::string_view kNotOnShopNetwork =
    "The printer must be on this shop's network: an address starting 192.168., 10. or 172.16. to 172.31.";
inline constexpr std::string_view kEnterPort = "Enter the printer's port. Most receipt printers use 9100.";

inline PrintError invalid_printer(std::string_view message) { return {"invalid_printer", std::string(message)}; }

// A print queue that could not be started, fed or waited for, or that refused the job.
inline PrintError printer_failed(std::string_view printer_name) {
  return {"printer_failed", "The printer \"" + std::string(printer_name) +
                                "\" didn't take the receipt. Check it is switched on and has paper."};
}

inline PrintError printer_unreachable(std::string_view host, std::uint16_t port) {
  return {"printer_unreachable", "Can't reach the printer at " + std::string(host) + ":" + std::to_string(port) +
                                     ". Check it is switched on and on the same network as this PC."};
}

// The printing work itself ended without an answer.
inline PrintError printing_stopped() { return {"printer_failed", "Printing stopped unexpectedly. Try again."}; }

inline PrintError settings_folder_missing() { return {"printer_failed", "Couldn't find this PC's settings folder."}; }

inline PrintError settings_not_saved() { return {"printer_failed", "Couldn't save the printer on this PC."}; }

inline PrintError printer_not_set_up() { return {"printer_not_set_up", "No receipt printer is set up on this PC."}; }

inline PrintError drawer_not_set_up() { return {"drawer_not_set_up", "No cash drawer is set up on this PC."}; }

}  // namespace quorvia::printer
