// Whole updates as the start page asks for them: `check_update` and `install_update` through the
// command host, against a loopback download host on the test build's feed address. Releases are
// made by quorvia-release, the tool a real release is made with, and signed by the real minisign
// program with the test key (or a second key made here). The installed program is a folder of
// stand-ins whose `quorvia` is a small script that records which version was started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/build_settings.h"
#include "lib/commands.h"
#include "lib/commands_update.h"
#include "lib/identity.h"
#include "support.h"
#include "update/semver.h"

namespace quorvia::update_test {
namespace {

using nlohmann::json;

constexpr std::uint16_t kFeedPort = 38417;
constexpr const char* kFeedPath = "/desktop/linux/latest.json";
constexpr const char* kDownloadHost = "http://127.0.0.1:38417";
const json kUpdateFailed = {
    {"code", "update_failed"},
    {"message", "The update couldn't be installed. Quorvia will try again next time it starts."}};

enum class Signer { TestKey, OtherKey };
enum class Content { ProgramFolder, EscapingArchive };
enum class FeedServed { AsPublished, NoContent, ServerError, Malformed };
enum class PackageServed { AsPublished, NotFound, Truncated };

struct Scenario {
  const char* name;
  const char* offered = "0.2.0";  // the version the release publishes, as written in the feed
  const char* notes = "Faster receipts.";
  const char* platform = "linux-x86_64";
  Signer signer = Signer::TestKey;
  Content content = Content::ProgramFolder;
  bool corrupt_signature = false;
  FeedServed feed = FeedServed::AsPublished;
  PackageServed package = PackageServed::AsPublished;
  bool read_only_install = false;
  const char* newer_release_after_check = nullptr;  // published between the two calls
  const char* check_answer = "null";                // what `check_update` answers, as JSON
  const char* installs = nullptr;  // the version in the folder afterwards; nullptr: left unchanged
};

constexpr const char* kOffersNew = R"({"version":"0.2.0","notes":"Faster receipts."})";

const Scenario kScenarios[] = {
    {.name = "feed answers 204: no update", .feed = FeedServed::NoContent},
    {.name = "feed answers 500", .feed = FeedServed::ServerError},
    {.name = "feed offers the running version 0.1.0", .offered = "0.1.0"},
    {.name = "feed offers a pre-release of the running version", .offered = "0.1.0-rc.2"},
    {.name = "feed malformed", .feed = FeedServed::Malformed},
    {.name = "this platform missing from platforms", .platform = "darwin-x86_64"},
    {.name = "v0.2.0 without notes", .offered = "v0.2.0", .notes = nullptr,
     .check_answer = R"({"version":"0.2.0","notes":null})", .installs = "0.2.0"},
    {.name = "package answers 404", .package = PackageServed::NotFound, .check_answer = kOffersNew},
    {.name = "package signed with another key", .signer = Signer::OtherKey, .check_answer = kOffersNew},
    {.name = "signature corrupted", .corrupt_signature = true, .check_answer = kOffersNew},
    {.name = "package truncated", .package = PackageServed::Truncated, .check_answer = kOffersNew},
    {.name = "archive entry escaping the folder (signed)", .content = Content::EscapingArchive,
     .check_answer = kOffersNew},
    {.name = "install folder not writable", .read_only_install = true, .check_answer = kOffersNew},
    {.name = "good update", .check_answer = kOffersNew, .installs = "0.2.0"},
    {.name = "a newer release published between check and install", .newer_release_after_check = "0.3.0",
     .check_answer = kOffersNew, .installs = "0.3.0"},
};

std::string normalised(const std::string& version) { return update::parse_version(version)->text(); }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class UpdateScenarios : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run_program({"minisign", "-G", "-W", "-p", (keys_.path() / "other.pub").string(), "-s",
                           (keys_.path() / "other.sec").string()}),
              0)
        << "minisign is needed (tools/setup-system.sh installs it)";
  }

  struct Release {
    fs::path folder;  // what the package holds, when made from a folder
    std::string feed;
    std::string package;
    std::string package_path;  // on the download host
  };

  // Publishes `version` with quorvia-release into `work`, as the scenario says.
  Release publish(const fs::path& work, const std::string& version, const Scenario& s) {
    Release release;
    const fs::path out = work / ("out-" + version);
    release.package_path = "/packages/quorvia-" + normalised(version) + ".tar.gz";
    std::vector<std::string> argv = {binary_path("quorvia-release"), "--version", version, "--url",
                                     kDownloadHost + release.package_path, "--out", out.string(),
                                     "--platform", s.platform, "--secret-key",
                                     s.signer == Signer::TestKey ? source_path("tests/fixtures/update/test-key.sec")
                                                                 : (keys_.path() / "other.sec").string()};
    if (s.notes) argv.insert(argv.end(), {"--notes", s.notes});
    if (s.content == Content::ProgramFolder) {
      release.folder = work / ("release-" + version) / "quorvia";
      write_program_folder(release.folder, normalised(version));
      argv.insert(argv.end(), {"--folder", release.folder.string()});
    } else {
      // A valid program first, then an entry that climbs out of the new folder into the one that
      // holds the installed program.
      const fs::path hostile = work / "hostile.tar.gz";
      write_file(hostile, make_tar_gz({{ArchiveEntry::Kind::File, "quorvia", "#!/bin/sh\n", 0755},
                                       {ArchiveEntry::Kind::File, "../../escaped", "gotcha"}}));
      argv.insert(argv.end(), {"--package", hostile.string()});
    }
    EXPECT_EQ(run_program(argv), 0) << "quorvia-release failed";
    release.feed = read_file(out / "latest.json");
    release.package = read_file(out / ("quorvia-" + normalised(version) + "-" + s.platform + ".tar.gz"));
    if (s.corrupt_signature) release.feed = with_corrupted_signature(release.feed, s.platform);
    return release;
  }

  // The feed with one bit of the package's Ed25519 signature flipped (key id left intact).
  static std::string with_corrupted_signature(const std::string& feed_text, const std::string& platform) {
    json feed = json::parse(feed_text);
    std::string& encoded = feed["platforms"][platform]["signature"].get_ref<std::string&>();
    std::string file = base64_decode(encoded);
    const auto line_start = file.find('\n') + 1;
    const auto line_end = file.find('\n', line_start);
    std::string signature = base64_decode(file.substr(line_start, line_end - line_start));
    signature[20] ^= 0x01;
    file.replace(line_start, line_end - line_start, base64_encode(signature));
    encoded = base64_encode(file);
    return feed.dump();
  }

  void serve(const Release& release, const Scenario& s) {
    switch (s.feed) {
      case FeedServed::AsPublished: server_.set(kFeedPath, {200, release.feed}); break;
      case FeedServed::NoContent: server_.set(kFeedPath, {204, ""}); break;
      case FeedServed::ServerError: server_.set(kFeedPath, {500, "Internal Server Error"}); break;
      case FeedServed::Malformed: server_.set(kFeedPath, {200, release.feed.substr(0, release.feed.size() / 2)}); break;
    }
    switch (s.package) {
      case PackageServed::AsPublished: server_.set(release.package_path, {200, release.package}); break;
      case PackageServed::NotFound: break;  // the server answers 404 for paths it does not know
      case PackageServed::Truncated:
        server_.set(release.package_path, {200, release.package.substr(0, release.package.size() / 2)});
        break;
    }
  }

  // A command that runs the host so that `folder` cannot be written even by root: a read-only bind
  // mount in a private mount namespace. Empty with `why_not` set when this machine cannot do that.
  std::vector<std::string> read_only_wrapper(const fs::path& folder, std::string& why_not) {
    const std::string mount_then_run = "mount -o bind,ro \"$1\" \"$1\" && shift && exec \"$@\"";
    const std::string mount_then_probe = "mount -o bind,ro \"$1\" \"$1\" && ! touch \"$1/probe\" 2>/dev/null";
    TempDir probe;
    if (run_program({"unshare", "-m", "--propagation", "private", "sh", "-c", mount_then_probe, "sh",
                     probe.path().string()}) != 0) {
      why_not = "no private mount namespace here (unshare -m needs CAP_SYS_ADMIN)";
      return {};
    }
    return {"unshare", "-m", "--propagation", "private", "sh", "-c", mount_then_run, "sh", folder.string()};
  }

  void run(const Scenario& s) {
    TempDir work;
    const fs::path apps = work.path() / "apps";
    const fs::path installed = apps / "quorvia";
    write_program_folder(installed, "0.1.0");
    server_.clear();
    const Release release = publish(work.path(), s.offered, s);
    serve(release, s);
    const Snapshot before = snapshot(apps);

    std::vector<std::string> wrapper;
    if (s.read_only_install) {
      if (geteuid() == 0) {
        std::string why_not;
        wrapper = read_only_wrapper(apps, why_not);
        if (wrapper.empty()) {
          skipped_.push_back(std::string(s.name) + ": " + why_not);
          return;
        }
      } else {
        fs::permissions(installed, fs::perms(0555));
        fs::permissions(apps, fs::perms(0555));
      }
    }

    json check, install;
    std::optional<Release> newer;
    {
      HostProcess host(work.path() / "home", installed, wrapper);
      check = json::parse(host.call(1, "check_update"));
      if (s.newer_release_after_check) {
        newer = publish(work.path(), s.newer_release_after_check, s);
        serve(*newer, s);
      }
      install = json::parse(host.call(2, "install_update"));
      EXPECT_EQ(host.finish(), 0);
    }
    if (s.read_only_install && geteuid() != 0) {
      fs::permissions(apps, fs::perms(0755));
      fs::permissions(installed, fs::perms(0755));
    }

    EXPECT_EQ(check, json({{"id", 1}, {"ok", json::parse(s.check_answer)}}));
    EXPECT_FALSE(fs::exists(apps / "escaped") || fs::exists(work.path() / "escaped"));
    if (!s.installs) {
      EXPECT_EQ(install, json({{"id", 2}, {"error", kUpdateFailed}}));
      EXPECT_EQ(snapshot(apps), before) << "the installed folder must be left exactly as it was";
      return;
    }
    EXPECT_EQ(install, json({{"id", 2}, {"restart", true}}));
    const Release& installed_release = newer ? *newer : release;
    EXPECT_EQ(snapshot(installed), snapshot(installed_release.folder));
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"quorvia"}) << "the old version and the work folder are gone";
    bool package_fetched = false;
    for (const auto& request : server_.requests())
      if (request.path == installed_release.package_path) {
        package_fetched = true;
        EXPECT_EQ(request.accept, "application/octet-stream");
      }
    EXPECT_TRUE(package_fetched);
  }

  TempDir keys_;
  LoopbackServer server_{kFeedPort};
  std::vector<std::string> skipped_;
};

TEST_F(UpdateScenarios, CheckAndInstallAnswerAsThePageExpects) {
  for (const auto& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    run(scenario);
  }
  if (!skipped_.empty()) {
    std::string reasons;
    for (const auto& reason : skipped_) reasons += "\n  " + reason;
    GTEST_SKIP() << "every other scenario passed; skipped:" << reasons;
  }
}

// The job hands back the newly installed program; the shell then starts it in place of itself.
TEST_F(UpdateScenarios, InstallRestartsIntoTheNewlyInstalledProgram) {
  TempDir work;
  const fs::path installed = work.path() / "apps" / "quorvia";
  write_program_folder(installed, "0.1.0");
  const Scenario good{.name = "good"};
  serve(publish(work.path(), "0.2.0", good), good);

  CommandContext context;
  context.update = UpdateSettings{.feed_url = build::kUpdateFeed,
                                  .public_key = build::kUpdatePublicKey,
                                  .target = build::kUpdateTarget,
                                  .arch = build::kUpdateArch,
                                  .current_version = std::string(kVersion),
                                  .install_dir = installed,
                                  .program_name = "quorvia"};
  auto job = bind_install_update(json::object(), context);
  ASSERT_TRUE(job.ok());
  Outcome outcome = run_guarded(*find_command("install_update"), job.value());
  const auto* restart = std::get_if<Restart>(&outcome);
  ASSERT_NE(restart, nullptr) << "the install failed";
  EXPECT_EQ(restart->program, installed / "quorvia");

  const fs::path record = work.path() / "started";
  EXPECT_EQ(run_program({restart->program.string()}, {{"QUORVIA_STUB_RECORD", record.string()}}), 0);
  EXPECT_EQ(read_file(record), "0.2.0\n");
}

// The start page stops waiting after 5 seconds; the command itself sets no such limit, and while it
// waits the other commands go on.
TEST_F(UpdateScenarios, AFeedThatNeverAnswersHoldsUpOnlyItsOwnCall) {
  server_.set(kFeedPath, {200, "", /*hang=*/true});
  TempDir work;
  const fs::path installed = work.path() / "apps" / "quorvia";
  write_program_folder(installed, "0.1.0");
  HostProcess host(work.path() / "home", installed);

  host.send(1, "check_update");
  const auto asked = std::chrono::steady_clock::now();
  while (server_.requests().empty() && std::chrono::steady_clock::now() - asked < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(server_.requests().empty()) << "the feed was never asked";

  host.send(2, "hosted_url");
  auto answer = host.next_line(std::chrono::seconds(10));
  ASSERT_TRUE(answer.has_value()) << "hosted_url waited on the update check";
  EXPECT_EQ(json::parse(*answer), json({{"id", 2}, {"ok", build::kAppUrl}}));

  EXPECT_FALSE(host.next_line(std::chrono::milliseconds(6000)).has_value())
      << "check_update gave up on its own, before the page would";

  server_.release_hanging();  // the download host drops the connection without answering
  answer = host.next_line(std::chrono::seconds(30));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json::parse(*answer), json({{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace quorvia::update_test
