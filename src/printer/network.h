// Raw TCP delivery to a network receipt printer (the socket most printers open on port 9100).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "lib/result.h"

namespace quorvia::printer {

inline constexpr std::chrono::milliseconds kNetworkTimeout{5000};

// Connects to `host` (IPv4 or IPv6 text, already trimmed) within `timeout`, writes every byte with
// a write timeout of `timeout`, and closes. Any failure is "printer_unreachable". Does not check
// that the address is on the shop's network: `validate` does that before this is called.
Status send_tcp(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> bytes,
                std::chrono::milliseconds timeout = kNetworkTimeout);

}  // namespace quorvia::printer
