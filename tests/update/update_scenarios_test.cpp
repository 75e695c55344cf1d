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
#include "lib/startup.h"
#include "support.h"
#include "update/guard.h"
#include "update/installation.h"
#include "update/semver.h"
#include "update/updater_module.h"

namespace quorvia::update_test {
namespace {

using nlohmann::json;

constexpr std::uint16_t kFeedPort = 38417;
constexpr const char* kFeedPath = "/desktop/linux/latest.json";
constexpr const char* kDownloadHost = "http://127.0.0.1:38417";
const json kUpdateFailed = {
    {"code", "update_failed"},
    {"message", "The update couldn't be installed. Quorvia will try again next time it starts."}};

// The versions below ("0.1.0" installed and running, "0.2.0" on offer) are written for the
// program's own version, which the command host reports as its current one.
TEST(UpdateScenarioVersions, AreWrittenForTheProgramsVersion) {
  EXPECT_STREQ(build::kVersion, "0.1.0") << "the project version changed: move the scenarios' versions along with it";
}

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
  Starts new_program = Starts::Normally;            // how the new version's program behaves
  const char* kill_at_step = nullptr;               // the installing program is killed there
  const char* check_answer = "null";                // what `check_update` answers, as JSON
  const char* installs = nullptr;  // the version in the folder afterwards; nullptr: left unchanged
  bool refused = false;            // the new version failed to start: rolled back, never offered again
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
    {.name = "new program exits 1 at start", .new_program = Starts::Exits1, .check_answer = kOffersNew,
     .refused = true},
    {.name = "new program crashes at start (SIGSEGV)", .new_program = Starts::Crashes, .check_answer = kOffersNew,
     .refused = true},
    {.name = "new folder lacks a library its program needs", .new_program = Starts::MissingLibrary,
     .check_answer = kOffersNew, .refused = true},
    {.name = "kill -9 once unpacked", .kill_at_step = "unpacked", .check_answer = kOffersNew},
    {.name = "kill -9 once the trial is recorded", .kill_at_step = "recorded", .check_answer = kOffersNew},
    {.name = "kill -9 right after the swap", .kill_at_step = "swapped", .check_answer = kOffersNew},
};

// The data folders: what a rollback must leave exactly as it was. Each file by its mode, size and
// content digest, so that a difference reads as a few lines rather than a database dump. The
// database's "-shm" file is left out: it is SQLite's shared-memory index of the journal, rewritten
// by every program that opens the store (even one that only reads), and holds no data.
Snapshot user_data(const fs::path& home) {
  Snapshot data;
  for (const char* folder : {"data", "config"})
    for (auto& [path, entry] : snapshot(home / folder))
      if (!path.ends_with("-shm"))
        data[std::string(folder) + "/" + path] =
          std::to_string(entry.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(entry));
  return data;
}

// Waits until the programs started in `home` (each records its version) are `expected`.
std::string wait_for_started(const fs::path& home, const std::string& expected) {
  const fs::path record = HostProcess::started_record(home);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string started;
  while (std::chrono::steady_clock::now() < deadline) {
    started = fs::exists(record) ? read_file(record) : "";
    if (started == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return started;
}

std::string normalised(const std::string& version) { return update::parse_version(version)->text(); }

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
      write_program_folder(release.folder, normalised(version), s.new_program);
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

  // An offline sale queued and a printer set up, as on a till; the store written by the program.
  static void seed_user_data(const fs::path& home, const fs::path& installed) {
    write_file(home / "config" / "com.quorvia.desktop" / "printer.json",
               R"({"connection":{"type":"network","host":"192.168.1.40","port":9100},"paperWidth":"80","cashDrawer":true})");
    HostProcess host(home, installed);
    host.send(1, "store_set", R"({"part":"queue","key":"sale:OFF-1","value":{"totalKobo":125000}})");
    EXPECT_EQ(json::parse(host.next_line(std::chrono::minutes(1)).value_or("null")), json({{"id", 1}, {"ok", nullptr}}));
    host.finish();
    fs::remove(HostProcess::started_record(home));
  }

  // The versions started, in order, once the install has played out.
  static std::string started_after(const Scenario& s, const std::string& new_version) {
    if (s.kill_at_step) return "0.1.0\n0.1.0\n";  // then started again by hand
    if (!s.installs && !s.refused) return "0.1.0\n";
    if (s.new_program == Starts::Normally) return "0.1.0\n" + new_version + "\n";
    if (s.new_program == Starts::MissingLibrary) return "0.1.0\n0.1.0\n";  // never got to record
    return "0.1.0\n" + new_version + "\n0.1.0\n";
  }

  void run(const Scenario& s) {
    TempDir work;
    const fs::path apps = work.path() / "apps";
    const fs::path installed = apps / "quorvia";
    const fs::path home = work.path() / "home";
    write_program_folder(installed, "0.1.0");
    server_.clear();
    const Release release = publish(work.path(), s.offered, s);
    serve(release, s);
    seed_user_data(home, installed);
    const Snapshot before = snapshot(apps);
    const Snapshot installed_before = snapshot(installed);
    const Snapshot data_before = user_data(home);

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
    std::vector<std::string> args;
    if (s.kill_at_step) args = {"--kill-at-install-step", s.kill_at_step};

    json check, install;
    std::optional<Release> newer;
    {
      HostProcess host(home, installed, wrapper, args);
      check = json::parse(host.call(1, "check_update"));
      if (s.newer_release_after_check) {
        newer = publish(work.path(), s.newer_release_after_check, s);
        serve(*newer, s);
      }
      host.send(2, "install_update");
      const auto answer = host.next_line(std::chrono::minutes(2));
      if (s.kill_at_step) {
        EXPECT_FALSE(answer.has_value()) << "the host was to be killed while installing";
      } else {
        ASSERT_TRUE(answer.has_value());
        install = json::parse(*answer);
      }
      if (install.contains("restart")) {
        const std::string new_version = normalised(newer ? s.newer_release_after_check : s.offered);
        const std::string expected = started_after(s, new_version);
        const std::string started = wait_for_started(home, expected);
        EXPECT_EQ(started, expected);
        // The first command answered: the new version confirms; the restored one no longer
        // offers the version that failed.
        if (started != expected) {
          // nothing is running to answer
        } else if (s.refused) {
          EXPECT_EQ(json::parse(host.call(3, "check_update")), json({{"id", 3}, {"ok", nullptr}}));
        } else {
          EXPECT_EQ(json::parse(host.call(3, "hosted_url")), json({{"id", 3}, {"ok", build::kAppUrl}}));
        }
      }
      const int status = host.finish();
      if (!s.refused) {
        EXPECT_EQ(status, s.kill_at_step ? -1 : 0);
      }
    }
    if (s.kill_at_step) {
      // The next start: the previous version, leftovers gone, the update offered again.
      HostProcess host(home, installed);
      EXPECT_EQ(json::parse(host.call(1, "check_update")), json({{"id", 1}, {"ok", json::parse(kOffersNew)}}));
      EXPECT_EQ(host.finish(), 0);
    }
    if (s.read_only_install && geteuid() != 0) {
      fs::permissions(apps, fs::perms(0755));
      fs::permissions(installed, fs::perms(0755));
    }

    EXPECT_EQ(check, json({{"id", 1}, {"ok", json::parse(s.check_answer)}}));
    EXPECT_FALSE(fs::exists(apps / "escaped") || fs::exists(work.path() / "escaped"));
    EXPECT_EQ(user_data(home), data_before) << "the offline store and printer settings must be untouched";
    const std::string new_version = normalised(s.newer_release_after_check ? s.newer_release_after_check : s.offered);
    EXPECT_EQ(read_file(HostProcess::started_record(home)), started_after(s, new_version));
    if (s.refused) {
      EXPECT_EQ(install, json({{"id", 2}, {"restart", true}}));
      EXPECT_EQ(snapshot(installed), installed_before) << "the previous version must be back";
      EXPECT_EQ(names_in(apps), (std::vector<std::string>{".quorvia.refused", "quorvia"}));
      EXPECT_EQ(read_file(apps / ".quorvia.refused"), new_version + "\n");
      return;
    }
    if (!s.installs) {
      if (!s.kill_at_step) {
        EXPECT_EQ(install, json({{"id", 2}, {"error", kUpdateFailed}}));
      }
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

// The job hands back the newly installed program, on trial. Dropped without a restart (the window
// closed first, say), the previous version comes back, and the update is offered again.
TEST_F(UpdateScenarios, AnInstallNotFollowedByARestartIsUndone) {
  TempDir work;
  const fs::path apps = work.path() / "apps";
  const fs::path installed = apps / "quorvia";
  write_program_folder(installed, "0.1.0");
  const Snapshot before = snapshot(installed);
  const Scenario good{.name = "good"};
  serve(publish(work.path(), "0.2.0", good), good);

  CommandContext context;
  context.update = built_in_settings().update;
  context.update.install_dir = installed;
  context.update.program_name = "quorvia";
  context.update.updater_module = std::make_shared<update::UpdaterModule>(binary_path(update::kUpdaterModuleFile));
  auto job = bind_install_update(json::object(), context);
  ASSERT_TRUE(job.ok());
  Outcome outcome = run_guarded(*find_command("install_update"), job.value());
  const auto* restart = std::get_if<Restart>(&outcome);
  ASSERT_NE(restart, nullptr) << "the install failed";
  EXPECT_EQ(restart->pending->program(), installed / "quorvia");
  EXPECT_EQ(read_file(installed / "VERSION"), "0.2.0\n");

  outcome = Answer(nullptr);  // never restarted
  EXPECT_EQ(snapshot(installed), before);
  update::settle_at_start(installed);  // the next start tidies the work folder away
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"quorvia"});
  HostProcess host(work.path() / "home", installed);
  EXPECT_EQ(json::parse(host.call(1, "check_update")), json({{"id", 1}, {"ok", json::parse(kOffersNew)}}));
  EXPECT_EQ(host.finish(), 0);
}

// After `install_update` was sent as `id`: the restart, the new version's start and its first answer.
void expect_good_update(HostProcess& host, const fs::path& home, int id) {
  const auto answer = host.next_line(std::chrono::minutes(2));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json::parse(*answer), json({{"id", id}, {"restart", true}}));
  EXPECT_EQ(wait_for_started(home, "0.1.0\n0.2.0\n"), "0.1.0\n0.2.0\n");
  EXPECT_EQ(json::parse(host.call(id + 1, "hosted_url")), json({{"id", id + 1}, {"ok", build::kAppUrl}}));
}

// Two installs at once: the second is refused while the first is downloading; the first goes on.
TEST_F(UpdateScenarios, ASecondInstallWhileOneIsUnderWayFails) {
  TempDir work;
  const fs::path apps = work.path() / "apps";
  const fs::path installed = apps / "quorvia";
  const fs::path home = work.path() / "home";
  write_program_folder(installed, "0.1.0");
  const Scenario good{.name = "good"};
  const Release release = publish(work.path(), "0.2.0", good);
  server_.set(kFeedPath, {200, release.feed});
  server_.set(release.package_path, {200, release.package, /*hang=*/false, /*hold=*/true});

  HostProcess host(home, installed);
  host.send(1, "install_update");
  const auto asked = std::chrono::steady_clock::now();
  auto package_asked = [&] {
    for (const auto& request : server_.requests())
      if (request.path == release.package_path) return true;
    return false;
  };
  while (!package_asked() && std::chrono::steady_clock::now() - asked < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(package_asked());

  EXPECT_EQ(json::parse(host.call(2, "install_update")), json({{"id", 2}, {"error", kUpdateFailed}}));
  server_.release_hanging();
  expect_good_update(host, home, 1);
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(snapshot(installed), snapshot(release.folder));
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"quorvia"});
}

// What an interrupted install left beside the install folder goes at the next start, or at the
// next install when it appeared after the start.
TEST_F(UpdateScenarios, LeftoversOfAnInterruptedInstallAreRemoved) {
  const struct Case {
    const char* name;
    bool at_install;
  } kCases[] = {{"at the next start", false}, {"at the next install", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const fs::path apps = work.path() / "apps";
    const fs::path installed = apps / "quorvia";
    const fs::path home = work.path() / "home";
    write_program_folder(installed, "0.1.0");
    const Snapshot before = snapshot(installed);
    auto leave_leftovers = [&] {
      write_program_folder(apps / ".quorvia.update-k3Jx9a" / "quorvia", "0.2.0");
      write_file(apps / ".quorvia.update-refused.tmp", "0.2");
      // A record whose swap never happened: the install folder is not the folder it names.
      write_file(apps / ".quorvia.trial", "0.2.0\n.quorvia.update-k3Jx9a\n1\n");
    };
    const Scenario good{.name = "good"};
    const Release release = publish(work.path(), "0.2.0", good);
    serve(release, good);

    if (!c.at_install) leave_leftovers();
    HostProcess host(home, installed);
    EXPECT_EQ(json::parse(host.call(1, "hosted_url")), json({{"id", 1}, {"ok", build::kAppUrl}}));
    if (c.at_install) {
      leave_leftovers();
      host.send(2, "install_update");
      expect_good_update(host, home, 2);
    }
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"quorvia"});
    EXPECT_EQ(snapshot(installed), c.at_install ? snapshot(release.folder) : before);
  }
}

// The updater module is loaded when the first update command runs. One that cannot be loaded fails
// the update commands as any failure of the updater does, and nothing else.
TEST_F(UpdateScenarios, AnUpdaterModuleThatCannotBeLoadedFailsOnlyTheUpdateCommands) {
  TempDir work;
  write_file(work.path() / "not-a-library.so", "#!/bin/sh\n");
  const struct Case {
    const char* name;
    fs::path module;
  } kCases[] = {
      {"no file", work.path() / "missing.so"},
      {"not a library", work.path() / "not-a-library.so"},
      {"a library without the module's entry", QUORVIA_STUB_LIBRARY},
  };
  const Scenario good{.name = "good"};
  serve(publish(work.path(), "0.2.0", good), good);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path apps = work.path() / c.name;
    const fs::path installed = apps / "quorvia";
    write_program_folder(installed, "0.1.0");
    const Snapshot before = snapshot(apps);
    HostProcess host(work.path() / "home", installed, {}, {"--updater-module", c.module.string()});
    EXPECT_EQ(json::parse(host.call(1, "check_update")), json({{"id", 1}, {"ok", nullptr}}));
    EXPECT_EQ(json::parse(host.call(2, "install_update")), json({{"id", 2}, {"error", kUpdateFailed}}));
    EXPECT_EQ(json::parse(host.call(3, "hosted_url")), json({{"id", 3}, {"ok", build::kAppUrl}}));
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(snapshot(apps), before);
  }
}

// The module file is opened at start. An update made meanwhile by another copy of the program
// replaces the module beside it; this copy still loads the one it started with.
TEST_F(UpdateScenarios, TheUpdaterModuleLoadedIsTheOneThereAtStart) {
  TempDir work;
  const fs::path module = work.path() / update::kUpdaterModuleFile;
  fs::copy_file(binary_path(update::kUpdaterModuleFile), module);
  const Scenario good{.name = "good"};
  serve(publish(work.path(), "0.2.0", good), good);
  const fs::path installed = work.path() / "apps" / "quorvia";
  write_program_folder(installed, "0.1.0");
  HostProcess host(work.path() / "home", installed, {}, {"--updater-module", module.string()});
  EXPECT_EQ(json::parse(host.call(1, "hosted_url")), json({{"id", 1}, {"ok", build::kAppUrl}}));

  write_file(work.path() / "replacement", "not a library");
  fs::rename(work.path() / "replacement", module);
  EXPECT_EQ(json::parse(host.call(2, "check_update")), json({{"id", 2}, {"ok", json::parse(kOffersNew)}}));
  EXPECT_EQ(host.finish(), 0);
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
