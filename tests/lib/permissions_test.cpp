#include "lib/permissions.h"

#include <gtest/gtest.h>

#include "lib/commands.h"

namespace quorvia {
namespace {

PermissionTable shell_table(const std::string& hosted_text) {
  auto hosted = parse_url(hosted_text);
  EXPECT_TRUE(hosted);
  PermissionTable table;
  table.add(builtin_capability());
  auto set = hosted_capability(*hosted);
  EXPECT_TRUE(set.ok());
  table.add(std::move(set).value());
  return table;
}

TEST(HostedCapability, IsTheHostedOriginWithTheStoreAndPrintingPermissionsInOrder) {
  auto set = hosted_capability(*parse_url("http://localhost:3000"));
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set->identifier, "hosted-app");
  EXPECT_EQ(set->context, PageContext::Remote);
  EXPECT_EQ(set->remote_patterns, std::vector<std::string>{"http://localhost:3000/*"});
  EXPECT_EQ(set->windows, std::vector<std::string>{"main"});
  const std::vector<std::string> expected = {
      "allow-list-printers", "allow-printer-settings", "allow-save-printer-settings", "allow-print-receipt",
      "allow-open-cash-drawer", "allow-store-get", "allow-store-set", "allow-store-set-many",
      "allow-store-delete", "allow-store-all", "allow-store-keys"};
  EXPECT_EQ(set->permissions, expected);

  auto production = hosted_capability(*parse_url("https://app.quorvia.example"));
  EXPECT_EQ(production->remote_patterns, std::vector<std::string>{"https://app.quorvia.example/*"});
}

TEST(PermissionIdentifier, AcceptsAllowAndDenyFormsOnly) {
  EXPECT_TRUE(permission_identifier("allow-store-set-many").ok());
  EXPECT_TRUE(permission_identifier("deny-hosted-url").ok());
  EXPECT_EQ(allow_identifier("store_set_many"), "allow-store-set-many");
  for (const char* bad : {"store-get", "allow-", "allow-Store", "allow-store_get", "allow--x", "allow-x-"}) {
    SCOPED_TRACE(bad);
    auto id = permission_identifier(bad);
    ASSERT_FALSE(id.ok());
    EXPECT_TRUE(id.error().message.starts_with("invalid permission identifier '" + std::string(bad) + "': "));
  }
}

TEST(PermissionMatrix, EachPageGetsTheRightsOfItsOwnAddress) {
  const PermissionTable table = shell_table("http://localhost:3000");
  enum class Rights { All, Hosted, None };
  struct Page {
    const char* address;
    Rights rights;
  };
  const Page kPages[] = {
      {"bundle://localhost/index.html", Rights::All},
      {"bundle://localhost/pos/pay/index.html", Rights::All},
      {"http://bundle.localhost/index.html", Rights::None},  // not served by the program
      {"http://localhost:3000/", Rights::Hosted},
      {"http://localhost:3000/pos?x=1#y", Rights::Hosted},
      {"http://LOCALHOST:3000/pos", Rights::Hosted},
      {"http://localhost:3001/", Rights::None},        // hosted host, other port
      {"https://localhost:3000/", Rights::None},       // other scheme
      {"http://sub.localhost:3000/", Rights::None},    // subdomain
      {"http://localhost:30001/", Rights::None},
      {"http://localhost:3000@evil.example/", Rights::None},
      {"https://evil.example/", Rights::None},
      {"about:blank", Rights::None},
      {"about:srcdoc", Rights::None},
      {"data:text/html,x", Rights::None},
      {"blob:http://localhost:3000/1234", Rights::None},
      {"not an address", Rights::None},
  };
  for (const auto& page : kPages) {
    for (const Command& command : command_table()) {
      SCOPED_TRACE(std::string(page.address) + " calling " + std::string(command.name));
      bool expected = page.rights == Rights::All ||
                      (page.rights == Rights::Hosted && command.access == Access::BuiltinAndHostedPages);
      EXPECT_EQ(table.permits("main", parse_url(page.address), command.name), expected);
    }
  }
  EXPECT_FALSE(table.permits("other", parse_url("bundle://localhost/index.html"), "store_get"));
  EXPECT_FALSE(table.permits("main", parse_url("bundle://localhost/index.html"), "no_such_command"));
}

TEST(PatternMatches, GlobsWholeAddresses) {
  EXPECT_TRUE(pattern_matches("http://localhost:3000/*", "http://localhost:3000/"));
  EXPECT_TRUE(pattern_matches("http://localhost:3000/*", "http://localhost:3000/a/b?c#d"));
  EXPECT_FALSE(pattern_matches("http://localhost:3000/*", "http://localhost:30000/"));
  EXPECT_FALSE(pattern_matches("http://localhost:3000/*", "http://localhost:3000"));
  EXPECT_TRUE(pattern_matches("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(pattern_matches("a*b*c", "aXXbYY"));
}

}  // namespace
}  // namespace quorvia
