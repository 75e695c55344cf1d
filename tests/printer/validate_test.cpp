/*
 * Runs validate over a table of system and network connections and compares each answer with the
 * one in its row. A refusal must equal the whole invalid_printer error for the expected text, so a
 * connection refused for the wrong reason fails too. A new rule needs only new rows.
 */
#include <gtest/gtest.h>

#include "printer/transport.h"

namespace quorvia::printer {
namespace {

struct Case {
  Connection connection;
  std::string_view refusal;  // empty: accepted
};

const Case kCases[] = {
    {System{"Front Desk"}, ""},
    {System{"  Front Desk  "}, ""},  // passes the check; lp gets it untrimmed
    {System{""}, kChooseAPrinter},
    {System{"   "}, kChooseAPrinter},
    {System{"\t\u00a0\u3000"}, kChooseAPrinter},
    {Network{" 192.168.1.50 ", 9100}, ""},
    {Network{"printer.local", 9100}, kEnterIpAddress},
    {Network{"", 9100}, kEnterIpAddress},
    {Network{"192.168.1", 9100}, kEnterIpAddress},
    {Network{"192.168.1.256", 9100}, kEnterIpAddress},
    {Network{"http://192.168.1.50", 9100}, kEnterIpAddress},
    {Network{"192.168.1.50:9100", 9100}, kEnterIpAddress},
    {Network{"8.8.8.8", 9100}, kNotOnShopNetwork},
    {Network{"127.0.0.1", 9100}, kNotOnShopNetwork},
    {Network{"::1", 9100}, kNotOnShopNetwork},
    {Network{"0.0.0.0", 9100}, kNotOnShopNetwork},
    {Network{"::ffff:192.168.1.50", 9100}, kNotOnShopNetwork},
    {Network{"169.254.10.2", 9100}, ""},
    {Network{"10.0.0.1", 9100}, ""},
    {Network{"11.0.0.1", 9100}, kNotOnShopNetwork},
    {Network{"172.16.0.1", 9100}, ""},
    {Network{"172.31.255.255", 9100}, ""},
    {Network{"172.15.255.255", 9100}, kNotOnShopNetwork},
    {Network{"172.32.0.1", 9100}, kNotOnShopNetwork},
    {Network{"192.169.0.1", 9100}, kNotOnShopNetwork},
    {Network{"169.253.0.1", 9100}, kNotOnShopNetwork},
    {Network{"fe80::1", 9100}, ""},
    {Network{"febf::1", 9100}, ""},
    {Network{"fec0::1", 9100}, kNotOnShopNetwork},
    {Network{"fc00::1", 9100}, ""},
    {Network{"fd44::2", 9100}, ""},
    {Network{"fe00::1", 9100}, kNotOnShopNetwork},
    {Network{"2001:db8::1", 9100}, kNotOnShopNetwork},
    {Network{"192.168.1.50", 0}, kEnterPort},
    {Network{"192.168.1.50", 65535}, ""},
    {Network{"8.8.8.8", 0}, kNotOnShopNetwork},  // the address is checked before the port
};

TEST(ValidateTest, AcceptsOnlyPrintersOnTheShopsNetwork) {
  for (const auto& c : kCases) {
    // std::get throws on the wrong alternative, so the trace text has to know which one the row
    // holds.
    const bool network = std::holds_alternative<Network>(c.connection);
    SCOPED_TRACE(network ? "network \"" + std::get<Network>(c.connection).host + "\":" +
                               std::to_string(std::get<Network>(c.connection).port)
                         : "system \"" + std::get<System>(c.connection).printer_name + "\"");
    const Status status = validate(c.connection);
    if (c.refusal.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message;
    } else {
      // Stops the test here, because the next line may ask for the error only of a failed status.
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), invalid_printer(c.refusal));
    }
  }
}

}  // namespace
}  // namespace quorvia::printer
