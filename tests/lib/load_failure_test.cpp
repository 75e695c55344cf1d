#include "lib/load_failure.h"

#include <gtest/gtest.h>

namespace quorvia {
namespace {

struct Case {
  const char* address;
  LoadFailure failure;
  bool start_page;
};

const Case kCases[] = {
    // A hosted page that could not be reached: the start page and its offline panel.
    {"http://localhost:3000/pos", LoadFailure::network, true},
    {"http://localhost:3000/locked?from=idle#x", LoadFailure::network, true},
    {"http://localhost:3000/", LoadFailure::network, true},
    {"http://LOCALHOST:3000/pos/pay", LoadFailure::network, true},
    // Cancelled or otherwise failed loads of the hosted app keep the web view's behaviour.
    {"http://localhost:3000/pos", LoadFailure::cancelled, false},
    {"http://localhost:3000/pos", LoadFailure::other, false},
    // Built-in pages never lead back to the start page (it is one of them).
    {"bundle://localhost/index.html", LoadFailure::network, false},
    {"bundle://localhost/pos", LoadFailure::network, false},
    {"http://bundle.localhost/index.html", LoadFailure::network, false},
    // Other origins: the back end, another port or scheme, addresses that do not parse.
    {"http://localhost:3001/session", LoadFailure::network, false},
    {"https://localhost:3000/pos", LoadFailure::network, false},
    {"http://127.0.0.1:3000/pos", LoadFailure::network, false},
    {"about:blank", LoadFailure::network, false},
    {"data:text/html,x", LoadFailure::network, false},
    {"", LoadFailure::network, false},
    {"not an address", LoadFailure::network, false},
};

TEST(LoadFailure, OnlyANetworkFailureOfAHostedPageOpensTheStartPage) {
  const Url hosted = parse_url("http://localhost:3000").value();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.address) + " failure " + std::to_string(static_cast<int>(c.failure)));
    EXPECT_EQ(open_start_page_after(c.address, c.failure, hosted), c.start_page);
  }
}

}  // namespace
}  // namespace quorvia
