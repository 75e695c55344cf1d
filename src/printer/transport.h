// Delivering an ESC/POS byte stream to a receipt printer, and listing the print system's queues.
// Everything here blocks the calling thread (child processes, sockets): commands call it on a
// worker, except `validate`, which is quick and also guards saving the settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/result.h"
#include "printer/connection.h"
#include "printer/errors.h"

namespace quorvia::printer {

// Checks the connection details, so that staff get a clear sentence instead of a low-level
// failure: a queue name that is not blank, or an IP address on the shop's own network (private or
// link-local ranges; host names, loopback and public addresses are refused) with a port that is
// not 0. Fails with "invalid_printer".
Status validate(const Connection& connection);

// Validates, then sends every byte: through `lp` to a print queue ("printer_failed" when it does
// not take them), or over TCP ("printer_unreachable" when the printer does not take them within
// the timeouts). Nothing is read back from the printer. No retries: a network send that fails
// midway may already have printed part of the receipt.
Status send(const Connection& connection, std::span<const std::uint8_t> bytes);

// Names the printer that `connection` reaches, as a key for scheduling calls by printer: the queue
// name as given, or the trimmed address and the port.
std::string destination(const Connection& connection);

// The print system's queue names, in its own order. Never fails: no print system, no queues.
std::vector<std::string> list();

}  // namespace quorvia::printer
