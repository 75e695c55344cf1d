// How the receipt printer is reached: a queue of the PC's print system, or straight over the
// shop's network.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quorvia::printer {

// A print-system queue, by the name the print system lists. Kept exactly as given: the check
// trims it, the print system gets it untouched.
struct System {
  std::string printer_name;

  friend bool operator==(const System&, const System&) = default;
};

// A printer's own TCP socket. `host` is IP address text as given; surrounding white space is
// ignored when it is checked and used.
struct Network {
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const Network&, const Network&) = default;
};

using Connection = std::variant<System, Network>;

}  // namespace quorvia::printer
