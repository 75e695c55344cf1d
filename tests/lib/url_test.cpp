// One table of addresses for both address parsers: the web view's (the window's, quorvia_url) and
// libcurl's (the command host's, quorvia_host_url). The file is built once against each, so the
// command host reads every address here exactly as the window does. URL_PARSER names the suite.
#include <gtest/gtest.h>

#include "lib/url.h"

namespace quorvia {
namespace {

struct Case {
  const char* text;
  const char* href;    // nullptr: not an address; "": parsed, the whole text not compared
  const char* host;
  const char* origin;  // serialised
};

const Case kCases[] = {
    // The pages and origins the program meets.
    {"bundle://localhost/index.html", "bundle://localhost/index.html", "localhost", "null"},
    {"bundle://localhost/pos/", "bundle://localhost/pos/", "localhost", "null"},
    {"http://localhost:3000", "http://localhost:3000/", "localhost", "http://localhost:3000"},
    {"http://localhost:3000/pos", "http://localhost:3000/pos", "localhost", "http://localhost:3000"},
    {"https://app.quorvia.example", "https://app.quorvia.example/", "app.quorvia.example", "https://app.quorvia.example"},
    {"https://evil.example/", "https://evil.example/", "evil.example", "https://evil.example"},
    {"ws://localhost:3000/x", "ws://localhost:3000/x", "localhost", "ws://localhost:3000"},
    {"ftp://files.example/", "ftp://files.example/", "files.example", "ftp://files.example"},
    // Normal forms: case, default ports, IP addresses, dot segments, user names.
    {"HTTP://LocalHost:3000/Pos?q=1#f", "http://localhost:3000/Pos?q=1#f", "localhost", "http://localhost:3000"},
    {"https://app.quorvia.example:443/", "https://app.quorvia.example/", "app.quorvia.example", "https://app.quorvia.example"},
    {"http://127.1:3000/", "http://127.0.0.1:3000/", "127.0.0.1", "http://127.0.0.1:3000"},
    {"http://0x7f.0.0.1/", "http://127.0.0.1/", "127.0.0.1", "http://127.0.0.1"},
    {"http://[::1]:3000/", "http://[::1]:3000/", "[::1]", "http://[::1]:3000"},
    {"http://[0:0::1]/", "http://[::1]/", "[::1]", "http://[::1]"},
    {"http://LOCALHOST.:3000/", "http://localhost.:3000/", "localhost.", "http://localhost.:3000"},
    {"http://localhost:3000/a/../b", "http://localhost:3000/b", "localhost", "http://localhost:3000"},
    {"http://user:pw@localhost:3000/", "http://user:pw@localhost:3000/", "localhost", "http://localhost:3000"},
    // A backslash is a slash: the host is the one before it, never the name after the "@".
    {"http://localhost:3000\\@evil.example/", "", "localhost", "http://localhost:3000"},
    // Opaque origins.
    {"about:blank", "about:blank", "", "null"},
    {"data:text/html,hi", "data:text/html,hi", "", "null"},
    {"javascript:alert(1)", "javascript:alert(1)", "", "null"},
    {"mailto:a@b.example", "mailto:a@b.example", "", "null"},
    {"file:///etc/passwd", "file:///etc/passwd", "", "null"},
    {"custom://Host/Path", "custom://Host/Path", "host", "null"},
    {"bundle:index.html", "bundle:index.html", "", "null"},
    {"blob:about:blank", "blob:about:blank", "", "null"},
    {"blob:http://localhost:3000/5d1c", "blob:http://localhost:3000/5d1c", "", "http://localhost:3000"},
    // Not addresses.
    {"", nullptr, nullptr, nullptr},
    {"%%%", nullptr, nullptr, nullptr},
    {"app.quorvia.example", nullptr, nullptr, nullptr},
    {"http://", nullptr, nullptr, nullptr},
    {"http:localhost:3000", nullptr, nullptr, nullptr},
    {"  http://localhost:3000/  ", nullptr, nullptr, nullptr},
    {"http://localhost:99999/", nullptr, nullptr, nullptr},
    {"http://local host/", nullptr, nullptr, nullptr},
};

TEST(URL_PARSER, ReadsEveryAddressOfTheTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto url = parse_url(c.text);
    if (!c.href) {
      EXPECT_FALSE(url.has_value()) << url->href;
      continue;
    }
    ASSERT_TRUE(url.has_value());
    if (*c.href) EXPECT_EQ(url->href, c.href);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->origin.serialize(), c.origin);
  }
}

}  // namespace
}  // namespace quorvia
