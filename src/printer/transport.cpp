/*
 * Picks the way to the printer by the kind of connection: a System goes to print_raw, a Network to
 * send_tcp. send runs validate on every call, so no bytes go out for a connection that fails it.
 * The stored host keeps its white space, so each use of it trims again, while a queue name is
 * passed on untouched.
 */
#include "printer/transport.h"

#include <arpa/inet.h>

#include <array>
#include <type_traits>

#include "escpos/utf8.h"
#include "lib/visit.h"
#include "printer/network.h"
#include "printer/system.h"

namespace quorvia::printer {

namespace {

// Private and link-local ranges only: a receipt printer sits on the shop's own network, and
// anything else (loopback, public addresses) is a typing mistake or an attempt to send the PC's
// traffic somewhere else.
bool on_shop_network_v4(const std::array<std::uint8_t, 4>& a) {
  // The mask keeps the upper four bits of the second byte, so 16 to 31 match: 31 is 0x1F and gives
  // 16, while 32 is 0x20 and gives 32.
  return a[0] == 10 ||                          // 10.0.0.0/8
         (a[0] == 172 && (a[1] & 0xF0) == 16) ||  // 172.16.0.0/12
         (a[0] == 192 && a[1] == 168) ||          // 192.168.0.0/16
         (a[0] == 169 && a[1] == 254);            // 169.254.0.0/16, link-local
}

bool on_shop_network_v6(const std::array<std::uint8_t, 16>& a) {
  // 0xFE drops the lowest bit, so fc and fd both match; 0xC0 keeps the top two bits, so fe80 to
  // febf match and fec0 doesn't.
  return (a[0] & 0xFE) == 0xFC ||                 // fc00::/7, unique local
         (a[0] == 0xFE && (a[1] & 0xC0) == 0x80);  // fe80::/10, link-local
}

Status validate_network(const Network& network) {
  const std::string host(utf8::trim(network.host));
  std::array<std::uint8_t, 4> v4{};
  std::array<std::uint8_t, 16> v6{};
  bool local;
  // Host names don't parse and get kEnterIpAddress. The address is judged before the port, so a
  // public address with port 0 reports kNotOnShopNetwork.
  if (inet_pton(AF_INET, host.c_str(), v4.data()) == 1) {
    local = on_shop_network_v4(v4);
  } else if (inet_pton(AF_INET6, host.c_str(), v6.data()) == 1) {
    local = on_shop_network_v6(v6);
  } else {
    return invalid_printer(kEnterIpAddress);
  }
  if (!local) return invalid_printer(kNotOnShopNetwork);
  if (network.port == 0) return invalid_printer(kEnterPort);
  return ok_status();
}

}  // namespace

Status validate(const Connection& connection) {
  return std::visit(Overloaded{
                        [](const System& queue) -> Status {
                          if (utf8::trim(queue.printer_name).empty()) return invalid_printer(kChooseAPrinter);
                          return ok_status();
                        },
                        [](const Network& network) { return validate_network(network); },
                    },
                    connection);
}

Status send(const Connection& connection, std::span<const std::uint8_t> bytes) {
  QUORVIA_TRY_STATUS(validate(connection));
  return std::visit(Overloaded{
                        [&](const System& queue) { return system::print_raw(queue.printer_name, bytes); },
                        [&](const Network& network) {
                          return send_tcp(utf8::trim(network.host), network.port, bytes);
                        },
                    },
                    connection);
}

// Doesn't validate, so it also describes a connection that send would refuse.
std::string destination(const Connection& connection) {
  return std::visit(Overloaded{
                        [](const System& queue) { return "queue " + queue.printer_name; },
                        [](const Network& network) {
                          return "network " + std::string(utf8::trim(network.host)) + " port " +
                                 std::to_string(network.port);
                        },
                    },
                    connection);
}

std::vector<std::string> list() { return system::queue_names(); }

}  // namespace quorvia::printer
