// The print system's command-line tools: `lp` to submit a raw job and `lpstat` to list queues.
// Both are looked up on PATH and started directly (never through a shell), so a queue name is
// only ever one argument, whatever it contains.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/result.h"

namespace quorvia::printer::system {

// `lp -s -o raw -d NAME` with the bytes on its standard input, unfiltered; its output is
// discarded. "printer_failed" when lp cannot be started, does not take every byte, or exits with
// a failure.
Status print_raw(const std::string& printer_name, std::span<const std::uint8_t> bytes);

// `lpstat -e`: one queue per output line, trimmed, blank lines dropped, order kept. Empty when
// lpstat cannot be started; its exit status is not looked at.
std::vector<std::string> queue_names();

}  // namespace quorvia::printer::system
