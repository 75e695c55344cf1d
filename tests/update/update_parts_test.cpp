// The updater's parts on their own: version order, feed reading, which addresses may be fetched,
// minisign checks against signatures made by the real minisign program, and unpacking hostile
// archives. The whole update, through the command host, is in update_scenarios_test.cpp.
#include <gtest/gtest.h>

#include <compare>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "update/feed.h"
#include "update/http.h"
#include "update/install.h"
#include "update/installation.h"
#include "update/minisign.h"
#include "update/semver.h"
#include "update/unpack.h"

namespace quorvia::update_test {
namespace {

using update::compare_precedence;
using update::parse_version;

// ---- Versions ------------------------------------------------------------------------------------

TEST(SemverTest, PrecedenceFollowsSemVer2) {
  // Each row is one strict ordering, with `lower` sorting before `higher`. Numeric identifiers
  // have to compare as numbers: in 1.0.0-beta.2 against 1.0.0-beta.11, comparing text would put 11
  // first. The last row ends at 2^64 - 1, the largest value an unsigned 64-bit number can hold.
  struct Case {
    const char* lower;
    const char* higher;
  };
  // Every neighbouring pair of SemVer 2.0's own example list, and the usual traps.
  const Case kCases[] = {
      {"1.0.0-alpha", "1.0.0-alpha.1"},       {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},     {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},                {"0.1.0", "0.2.0"},
      {"0.1.0", "v0.1.1"},                    {"1.9.0", "1.10.0"},
      {"0.9.9", "1.0.0"},                     {"0.1.0-rc.1", "0.1.0"},
      {"1.0.0-9", "1.0.0-10"},                {"1.0.0-10", "1.0.0-a"},
      {"1.0.0-A", "1.0.0-a"},                 {"2.0.0-alpha", "2.0.0-alpha-1"},
      {"18446744073709551614.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    auto lower = parse_version(c.lower), higher = parse_version(c.higher);
    // Stops before an empty optional is dereferenced below. Being fatal, it ends the whole test,
    // so later rows do not run.
    ASSERT_TRUE(lower && higher);
    EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less);
    // The reverse direction matters too: a comparison that answered `less` for everything would
    // pass the check above.
    EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater);
  }
}

TEST(SemverTest, EquivalentVersions) {
  struct Case {
    const char* a;
    const char* b;
  };
  // These pairs differ as text but have equal precedence: a leading v and the build part after +
  // do not count, while the pre-release part before + still does.
  const Case kCases[] = {{"0.1.0", "v0.1.0"}, {"1.0.0+build.1", "1.0.0+build.2"}, {"1.0.0-rc.1+x", "1.0.0-rc.1"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " == " + c.b);
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_precedence(*a, *b), std::strong_ordering::equal);
  }
}

TEST(SemverTest, TextDropsTheLeadingV) {
  EXPECT_EQ(parse_version("v0.2.0")->text(), "0.2.0");
  // Dropping the v must leave the rest alone: the pre-release and build parts come back although
  // the build part plays no role in ordering.
  EXPECT_EQ(parse_version("v1.2.3-rc.1+exp.sha.5114f85")->text(), "1.2.3-rc.1+exp.sha.5114f85");
}

TEST(SemverTest, RefusesWhatIsNotASemanticVersion) {
  // Leading zeros are refused both in the core numbers (01.2.3) and in a numeric pre-release
  // identifier (1.2.3-01). A lower-case v is accepted elsewhere in these tests, but V and vv are
  // not. The last row is 2^64, one more than the largest number the ordering test accepts.
  const char* const kCases[] = {"",      "v",        "1.2",      "1.2.3.4",   "01.2.3",  "1.02.3",    "1.2.3-",
                                "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.x",   "V1.2.3",  " 1.2.3",   "1.2.3 ",
                                "vv1.2.3", "1.2.3-a_b", "-1.2.3",   "18446744073709551616.0.0"};
  for (const char* text : kCases) {
    // The quotes make the empty text and the leading or trailing spaces visible in a failure
    // message.
    SCOPED_TRACE(std::string("\"") + text + "\"");
    EXPECT_FALSE(parse_version(text).has_value());
  }
}

// ---- Feed documents ------------------------------------------------------------------------------

TEST(FeedTest, ReadsTheFieldsTheUpdaterUses) {
  // The platform names to look for under `platforms`. With only this one wanted, a feed that
  // offers just darwin-x86_64 gives `platform_missing`, not `feed_malformed`.
  const std::vector<std::string> keys = {"linux-x86_64"};
  // Rows that expect an error stop after `error`. Aggregate initialization sets the fields left
  // out to nullptr, so `version` and `url` may be read only for rows whose `error` is null.
  struct Case {
    const char* name;
    const char* body;
    const char* error;  // nullptr: read, with the fields below
    const char* version;
    const char* notes;  // nullptr: none
    const char* url;
  };
  const Case kCases[] = {
      {"package under platforms",
       R"({"version":"v0.2.0","notes":"Faster.","pub_date":"2026-01-01T00:00:00Z",
           "platforms":{"darwin-x86_64":{"url":"https://a/mac","signature":"S1"},"linux-x86_64":{"url":"https://a/linux","signature":"S2"}}})",
       nullptr, "0.2.0", "Faster.", "https://a/linux"},
      {"package at the top level, notes null", R"({"version":"0.2.0","notes":null,"url":"https://a/p","signature":"S"})",
       nullptr, "0.2.0", nullptr, "https://a/p"},
      {"platforms wins over a top-level package",
       R"({"version":"0.2.0","url":"https://a/top","signature":"S","platforms":{"linux-x86_64":{"url":"https://a/linux","signature":"S"}}})",
       nullptr, "0.2.0", nullptr, "https://a/linux"},
      {"platform missing", R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"https://a/mac","signature":"S"}}})",
       "platform_missing"},
      {"not JSON", R"({"version":"0.2.0",)", "feed_malformed"},
      {"not an object", R"(["0.2.0"])", "feed_malformed"},
      {"no version", R"({"url":"https://a/p","signature":"S"})", "feed_malformed"},
      {"version not semantic", R"({"version":"0.2","url":"https://a/p","signature":"S"})", "feed_malformed"},
      {"version a number", R"({"version":2,"url":"https://a/p","signature":"S"})", "feed_malformed"},
      {"notes not text", R"({"version":"0.2.0","notes":3,"url":"https://a/p","signature":"S"})", "feed_malformed"},
      {"pub_date not text", R"({"version":"0.2.0","pub_date":false,"url":"https://a/p","signature":"S"})", "feed_malformed"},
      {"no package at all", R"({"version":"0.2.0"})", "feed_malformed"},
      {"no signature", R"({"version":"0.2.0","url":"https://a/p"})", "feed_malformed"},
      {"empty signature", R"({"version":"0.2.0","url":"https://a/p","signature":""})", "feed_malformed"},
      {"platforms not an object", R"({"version":"0.2.0","platforms":[]})", "feed_malformed"},
      {"platform entry not an object", R"({"version":"0.2.0","platforms":{"linux-x86_64":"https://a/p"}})", "feed_malformed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto entry = update::parse_feed(c.body, keys);
    if (c.error) {
      ASSERT_FALSE(entry.ok());
      EXPECT_EQ(entry.error().code, c.error);
      // A refused feed has no entry to look at, and this row's `version` and `url` are null, so
      // the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(entry.ok()) << entry.error().message;
    EXPECT_EQ(entry->version.text(), c.version);
    // A null in the row becomes nullopt, so absent notes and a JSON null both have to read as no
    // notes at all, which differs from empty notes.
    EXPECT_EQ(entry->notes, c.notes ? std::optional<std::string>(c.notes) : std::nullopt);
    EXPECT_EQ(entry->url, c.url);
  }
}

// ---- Addresses -----------------------------------------------------------------------------------

TEST(HttpTest, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed) {
  // Both flags belong to the same address: the first is the verdict when url_allowed is told that
  // plain HTTP to loopback is permitted, the second when it is not.
  struct Case {
    const char* url;
    bool allowed_in_test_build;
    bool allowed_in_production;
  };
  const Case kCases[] = {
      {"https://download.quorvia.example/desktop/linux/latest.json", true, true},
      {"http://127.0.0.1:38417/desktop/linux/latest.json", true, false},
      {"http://127.8.9.10/x", true, false},
      {"http://localhost:38417/x", true, false},
      {"http://[::1]:38417/x", true, false},
      {"http://download.quorvia.example/x", false, false},
      {"http://10.0.0.1/x", false, false},
      {"http://127.0.0.1.example.com/x", false, false},
      {"http://[::ffff:127.0.0.1]/x", false, false},
      {"ftp://127.0.0.1/x", false, false},
      {"file:///etc/passwd", false, false},
      {"not an address", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(update::url_allowed(c.url, true), c.allowed_in_test_build);
    EXPECT_EQ(update::url_allowed(c.url, false), c.allowed_in_production);
  }
}

// ---- Signatures ------------------------------------------------------------------------------------

// Signatures made by the real minisign program over one small package, with the test key and
// with a second key made for the test.
class MinisignTest : public ::testing::Test {
 protected:
  // Runs before each test of this fixture. A fatal failure here keeps the test body from running,
  // so the tests can rely on the package, the second key pair and `key_` being there.
  void SetUp() override {
    package_ = "a package\n" + std::string(1000, 'x');
    write_file(dir_.path() / "package", package_);
    // -W makes a key without a password. run_program gives the child /dev/null as input, so a
    // password prompt could not be answered.
    ASSERT_EQ(run_program({"minisign", "-G", "-W", "-p", (dir_.path() / "other.pub").string(), "-s",
                           (dir_.path() / "other.sec").string()}),
              0);
    key_ = update::parse_public_key(read_file(source_path("tests/fixtures/update/test-key.pub.b64")));
    ASSERT_TRUE(key_.ok());
  }

  // Base64 of a signature file made by minisign with `options` (e.g. "-l" for the legacy form).
  std::string sign(const std::string& secret_key, const std::vector<std::string>& options = {}) {
    // Every call writes to this same path, so the content is returned instead of the path; an
    // earlier signature lives on only in the string its caller kept.
    const fs::path signature = dir_.path() / "package.minisig";
    std::vector<std::string> argv = {"minisign", "-S", "-s", secret_key, "-m", (dir_.path() / "package").string(),
                                     "-x", signature.string(), "-t", "quorvia 0.2.0"};
    // The options go last, after the fixed arguments, so a caller can add a flag such as -l
    // without repeating the rest.
    argv.insert(argv.end(), options.begin(), options.end());
    // Not ASSERT_EQ: GoogleTest's fatal checks can be used only in functions that return void.
    EXPECT_EQ(run_program(argv), 0);
    return read_file(signature);
  }

  std::string test_key_file() const { return source_path("tests/fixtures/update/test-key.sec"); }
  std::string other_key_file() const { return (dir_.path() / "other.sec").string(); }

  // Takes the signature file as plain text and encodes it here, so the test rows can be edited as
  // text. The span only points into `data`, which must outlive the call. Needs `key_` to hold a
  // key, which SetUp has checked.
  Status verify(const std::string& signature_file, const std::string& data) {
    return update::verify_signature(*key_, base64_encode(signature_file),
                                    std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  }

  TempDir dir_;
  std::string package_;
  // Holds an error until SetUp replaces it with the parsed key.
  Result<update::PublicKey> key_ = Error{};
};

// getline drops the newlines, and a newline at the very end adds no empty last line, so a complete
// signature file gives four lines, numbered 0 to 3.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `at` throws when the file has too few lines, so a short signature file fails the test instead of
// reading past the end.
std::string line_of(const std::string& file, int index) { return lines_of(file).at(index); }

// Line `index` (0-based) of a signature file, decoded, changed by `edit`, and encoded again.
std::string edit_line(const std::string& file, int index, const std::function<void(std::string&)>& edit) {
  std::vector<std::string> lines = lines_of(file);
  std::string raw = index % 2 == 1 ? base64_decode(lines[index]) : lines[index];
  edit(raw);
  lines[index] = index % 2 == 1 ? base64_encode(raw) : raw;
  std::string out;
  // Each line gets back the newline that lines_of removed, so an edited file differs from the
  // original only in the changed line.
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST_F(MinisignTest, AcceptsOnlyAnIntactSignatureByTheBuiltInKey) {
  const std::string hashed = sign(test_key_file());
  const std::string legacy = sign(test_key_file(), {"-l"});
  const std::string by_other_key = sign(other_key_file());
  const std::string our_key_id = base64_decode(line_of(hashed, 1)).substr(2, 8);

  struct Case {
    const char* name;
    std::string signature_file;
    std::string data;
    bool valid;
  };
  const std::string changed_data = package_ + "!";
  const Case kCases[] = {
      {"hashed form (ED)", hashed, package_, true},
      {"legacy form (Ed)", legacy, package_, true},
      {"hashed form over other data", hashed, changed_data, false},
      {"legacy form over other data", legacy, changed_data, false},
      {"truncated data", hashed, package_.substr(0, package_.size() / 2), false},
      {"made with another key", by_other_key, package_, false},
      {"another key's signature given our key id", edit_line(by_other_key, 1, [&](std::string& raw) { raw.replace(2, 8, our_key_id); }),
       package_, false},
      {"one bit of the signature flipped", edit_line(hashed, 1, [](std::string& raw) { raw[40] ^= 0x01; }), package_, false},
      {"legacy signature relabelled as hashed", edit_line(legacy, 1, [](std::string& raw) { raw[1] = 'D'; }), package_, false},
      {"unknown algorithm", edit_line(hashed, 1, [](std::string& raw) { raw[0] = 'X'; }), package_, false},
      {"trusted comment changed", edit_line(hashed, 2, [](std::string& line) { line += " (trusted)"; }), package_, false},
      {"global signature flipped", edit_line(hashed, 3, [](std::string& raw) { raw[5] ^= 0x80; }), package_, false},
      {"untrusted comment changed (not signed, still valid)",
       edit_line(hashed, 0, [](std::string& line) { line = "untrusted comment: anything"; }), package_, true},
      {"no trusted comment", edit_line(hashed, 2, [](std::string& line) { line = "comment: x"; }), package_, false},
      {"lines missing", hashed.substr(0, hashed.find("trusted comment:", 10)), package_, false},
      {"empty", "", package_, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verify(c.signature_file, c.data).ok(), c.valid);
  }
  // Passed directly, since `verify` would encode the text and turn it into valid Base64.
  EXPECT_FALSE(update::verify_signature(*key_, "not base64!", {}).ok());
}

TEST(PublicKeyTest, ReadsOnlyAMinisignPublicKeyFile) {
  const std::string good = read_file(source_path("tests/fixtures/update/test-key.pub.b64"));
  auto key = update::parse_public_key(good);
  ASSERT_TRUE(key.ok());
  // The key id is printed, byte-reversed, in the key file's comment: FCEF07636AAAE6C5.
  EXPECT_EQ(key->key_id[0], 0xC5);
  // Checking the last byte as well as the first pins down the byte order of the stored id.
  EXPECT_EQ(key->key_id[7], 0xFC);

  const std::string pub = read_file(source_path("tests/fixtures/update/test-key.pub"));
  const char* const kBad[] = {"", "bm90IGEga2V5", "RWTF5qpqYwfv/N0cm5F8LzXxDP0Ate0ZIEfJ6SgpkffF8gQfriW3bS5X"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(update::parse_public_key(text).ok());
  }
  EXPECT_FALSE(update::parse_public_key(pub).ok()) << "the key file itself, not its Base64 text";
  // Cuts ten characters off the end of the key file, puts a newline back and encodes the result.
  // The outer Base64 is therefore valid and only the key inside is too short.
  EXPECT_FALSE(update::parse_public_key(base64_encode(pub.substr(0, pub.size() - 10) + "\n")).ok());
}

// ---- Unpacking -------------------------------------------------------------------------------------

using Kind = ArchiveEntry::Kind;

TEST(UnpackTest, RefusesEntriesThatWouldLandOutsideTheFolder) {
  TempDir sandbox;
  // A sibling of the folder unpacked into, and the place the escaping rows aim at: from `into`,
  // both ../outside and lib/../../outside lead here.
  const fs::path outside = sandbox.path() / "outside";
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    bool accepted;
  };
  // Two rows look harmless as text. d/up/.. seems to be d, but d/up is a link to the top folder,
  // so the .. after it leaves that folder. In the hard link row, a/b/l -> ../../x stays inside, as
  // it climbs two levels from a/b; the same link under the name `top` would climb two levels from
  // the top folder and end up outside.
  const Case kCases[] = {
      {"files, folders and links that stay inside",
       {{Kind::Folder, "./", "", 0755},
        {Kind::File, "./quorvia", "#!/bin/sh\n", 0755},
        {Kind::Folder, "lib", "", 0755},
        {Kind::File, "lib/libq.so.1", "ELF", 0644},
        {Kind::Symlink, "lib/libq.so", "libq.so.1"},
        {Kind::Symlink, "lib/up", "../quorvia"},
        {Kind::Hardlink, "lib/copy", "lib/libq.so.1"}},
       true},
      {"absolute name", {{Kind::File, outside.string(), "x"}}, false},
      {"parent folder", {{Kind::File, "../outside", "x"}}, false},
      {"parent folder further down", {{Kind::File, "lib/../../outside", "x"}}, false},
      {"link to an absolute path", {{Kind::Symlink, "etc", "/etc"}}, false},
      {"link climbing out", {{Kind::Symlink, "lib/out", "../../outside"}}, false},
      {"link climbing out after a name", {{Kind::Folder, "lib", "", 0755}, {Kind::Symlink, "x", "lib/../.."}}, false},
      {"link climbing through another link",
       {{Kind::Folder, "d", "", 0755}, {Kind::Symlink, "d/up", ".."}, {Kind::Symlink, "x", "d/up/.."}},
       false},
      {"writing through a link inside",
       {{Kind::Folder, "sub", "", 0755}, {Kind::Symlink, "via", "sub"}, {Kind::File, "via/file", "x"}},
       false},
      {"hard link to a path outside", {{Kind::Hardlink, "copy", "../outside"}}, false},
      {"hard link to an absolute path", {{Kind::Hardlink, "copy", "/etc/passwd"}}, false},
      {"hard link to a link, which could then point out from elsewhere",
       {{Kind::Folder, "a", "", 0755}, {Kind::Folder, "a/b", "", 0755}, {Kind::Symlink, "a/b/l", "../../x"},
        {Kind::Hardlink, "top", "a/b/l"}},
       false},
      {"named pipe", {{Kind::Fifo, "pipe", ""}}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path into = sandbox.path() / "into";
    // Every row starts from an empty folder, so what a refused archive left behind cannot affect
    // the next row.
    fs::remove_all(into);
    fs::create_directory(into);
    const std::string archive = make_tar_gz(c.entries);
    auto unpacked = update::unpack_package(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()), into);
    // The message is read only after a refusal, because a successful result has no error to ask
    // for.
    EXPECT_EQ(unpacked.ok(), c.accepted) << (unpacked.ok() ? "" : unpacked.error().message);
    // Nothing beside the folder, whatever the verdict.
    std::vector<std::string> beside;
    // Lists only the direct children, so whatever is inside `into` does not count. The order of a
    // directory listing is unspecified, which is harmless here because exactly one name is
    // expected.
    for (const auto& item : fs::directory_iterator(sandbox.path())) beside.push_back(item.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"into"});
  }
}

TEST(UnpackTest, KeepsContentAndPlainModesOnly) {
  TempDir sandbox;
  // The 4 in 04755 is the set-user-ID bit, and the snapshot below expects 755 without it. The 0600
  // file shows that ordinary permission bits are kept and not replaced by a default.
  const std::string archive = make_tar_gz({{Kind::File, "quorvia", "#!/bin/sh\n", 04755},
                                           {Kind::File, "private", "p", 0600},
                                           {Kind::Symlink, "link", "private"}});
  auto unpacked = update::unpack_package(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()),
                                         sandbox.path());
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().message;
  // Comparing the whole snapshot also fails on any extra entry. Linux reports mode 777 for
  // symbolic links, whatever the archive says.
  EXPECT_EQ(snapshot(sandbox.path()), (Snapshot{{"link", "777 link -> private"},
                                                {"private", "600 file p"},
                                                {"quorvia", "755 file #!/bin/sh\n"}}))
      << "no set-user-ID bit from a download";
}

TEST(UnpackTest, FailsOnWhatIsNotAWholeArchive) {
  // The truncated row keeps the first half of the compressed bytes, so it still starts like a real
  // archive and the missing end has to be noticed while unpacking.
  const std::string archive = make_tar_gz({{Kind::File, "quorvia", std::string(200000, 'q'), 0755}});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"truncated", archive.substr(0, archive.size() / 2)},
      {"not gzip", "just some text, not an archive"},
      {"empty", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir sandbox;
    EXPECT_FALSE(update::unpack_package(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                                        sandbox.path())
                     .ok());
  }
}

// ---- Installing ------------------------------------------------------------------------------------

TEST(InstallTest, APackageWithoutTheProgramLeavesTheInstalledFolderAlone) {
  TempDir root;
  const fs::path installed = root.path() / "quorvia";
  write_program_folder(installed, "0.1.0");
  // Taken of the parent and not just of the installed folder, so anything a failed install left
  // beside it would show up as well.
  const Snapshot before = snapshot(root.path());
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  const Case kCases[] = {
      {"no program", {{Kind::File, "VERSION", "0.2.0\n"}}},
      {"program not executable", {{Kind::File, "quorvia", "#!/bin/sh\n", 0644}}},
      {"program is a folder", {{Kind::Folder, "quorvia", "", 0755}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string archive = make_tar_gz(c.entries);
    // install_package takes the lock over by move, so each row needs a new one. Taking it again
    // also shows that the failed install before it let go of the lock.
    auto lock = update::InstallLock::try_take(update::Installation::of(installed));
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(update::install_package(std::move(lock).value(), {.install_dir = installed, .program_name = "quorvia", .version = "0.2.0"},
                                         std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()))
                     .ok());
    EXPECT_EQ(snapshot(root.path()), before);
  }
}

TEST(InstallTest, SwapKeepsBothFoldersWhole) {
  TempDir root;
  write_program_folder(root.path() / "installed", "0.1.0");
  write_program_folder(root.path() / "replacement", "0.2.0");
  // Both snapshots must be taken before the swap, since afterwards each path names the other
  // folder.
  const Snapshot old_version = snapshot(root.path() / "installed");
  const Snapshot new_version = snapshot(root.path() / "replacement");
  ASSERT_TRUE(update::swap_folders(root.path() / "installed", root.path() / "replacement").ok());
  EXPECT_EQ(snapshot(root.path() / "installed"), new_version);
  EXPECT_EQ(snapshot(root.path() / "replacement"), old_version);
  // A replacement that is not there: nothing moves.
  EXPECT_FALSE(update::swap_folders(root.path() / "installed", root.path() / "missing").ok());
  // The first swap's result must still be in place: the failed call may not move the installed
  // folder away.
  EXPECT_EQ(snapshot(root.path() / "installed"), new_version);
}

// Each state an install can be stopped in (kill -9, power cut), as the next start finds it with no
// guard left, and what the first answered command then confirms.
TEST(InstallTest, TheNextStartSettlesEveryStateAnInstallCanStopIn) {
  const std::string work = ".quorvia.update-AbCdEf";
  // `apps` holds the installed folder and, beside it, the work folder. `previous` is a path, not a
  // version: it holds 0.2.0 until the swap and 0.1.0 after it.
  struct Paths {
    fs::path apps, installed, previous;  // `previous`: the work folder's copy
    update::Installation installation;
  };
  // Writes the record as three lines: the new version, the work folder's name and the new folder's
  // inode number. An inode number stays with a folder when it is renamed, so it identifies the new
  // version on either side of a swap.
  auto record = [&](const Paths& p, ino_t new_folder, const std::string& work_name) {
    const std::string text = "0.2.0\n" + work_name + "\n" + std::to_string(new_folder) + "\n";
    write_file(p.installation.record, text);
  };
  // A failed ASSERT inside this lambda leaves only the lambda; the failure is recorded and the row
  // goes on.
  auto swap = [](const Paths& p) { ASSERT_TRUE(update::swap_folders(p.installed, p.previous).ok()); };
  struct Case {
    const char* name;
    std::function<void(const Paths&)> arrange;
    // When true, settling is first tried while another holder has the lock, and then again once it
    // is free.
    bool lock_held = false;
    std::vector<std::string> after_start;
    const char* version_after_start;
    std::vector<std::string> after_confirm;
  };
  const std::vector<std::string> just_installed = {"quorvia"};
  // Listed in sorted order, because names_in returns sorted names and the vectors are compared
  // element by element.
  const std::vector<std::string> on_trial = {".quorvia.trial", work, "quorvia"};
  const Case kCases[] = {
      {"unpacked, nothing recorded", [](const Paths&) {}, false, just_installed, "0.1.0", just_installed},
      {"recorded, not swapped",
       [&](const Paths& p) { record(p, update::folder_inode(p.previous), work); }, false, just_installed, "0.1.0",
       just_installed},
      {"swapped: on trial without its guard",
       [&](const Paths& p) {
         // The record has to come before the swap: afterwards p.previous names the old folder, and
         // its inode number would be written as the new one.
         record(p, update::folder_inode(p.previous), work);
         swap(p);
       },
       false, on_trial, "0.2.0", just_installed},
      {"swapped back, record still there",
       [&](const Paths& p) {
         record(p, update::folder_inode(p.previous), work);
         swap(p);
         // The second swap undoes the first: 0.1.0 is installed again and the recorded inode
         // number belongs to the folder back in the work folder, so the trial must not be taken as
         // still running.
         swap(p);
       },
       false, just_installed, "0.1.0", just_installed},
      {"record damaged", [&](const Paths& p) { write_file(p.installation.record, "0.2.0\n"); }, false,
       just_installed, "0.1.0", just_installed},
      {"record naming a folder outside",
       [&](const Paths& p) {
         // The folder ../outside leads to from `apps`. It has to exist, or the check at the end of
         // the loop could not tell that settling left it alone.
         fs::create_directories(p.apps.parent_path() / "outside");
         record(p, update::folder_inode(p.previous), "../outside");
       },
       false, just_installed, "0.1.0", just_installed},
      {"another install holds the lock",
       [&](const Paths& p) {
         record(p, update::folder_inode(p.previous), work);
         swap(p);
       },
       true, on_trial, "0.2.0", just_installed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Paths p;
    p.apps = root.path() / "apps";
    p.installed = p.apps / "quorvia";
    p.previous = p.apps / work / "quorvia";
    p.installation = update::Installation::of(p.installed);
    write_program_folder(p.installed, "0.1.0");
    write_program_folder(p.previous, "0.2.0");
    // A leftover from a record whose writing was cut off. No row lists it in `after_start`, so
    // settling has to remove it every time.
    write_file(p.apps / ".quorvia.update-trial.tmp", "half a record");
    // Runs once both folders exist, because the rows read the inode number of p.previous and swap
    // the two.
    c.arrange(p);
    if (c.lock_held) {
      // The lock lives until the end of this block, so the settle_at_start call after the block
      // runs with the lock free.
      auto lock = update::InstallLock::try_take(p.installation);
      ASSERT_TRUE(lock.ok());
      EXPECT_FALSE(update::InstallLock::try_take(p.installation).ok()) << "a second lock while one is held";
      update::settle_at_start(p.installed);
      std::vector<std::string> untouched = c.after_start;
      // While the lock is held nothing may be cleaned up, so even the half-written record is still
      // expected. It is added at the front and then sorted into place: it belongs after the work
      // folder, since A comes before t.
      untouched.insert(untouched.begin(), ".quorvia.update-trial.tmp");
      std::sort(untouched.begin(), untouched.end());
      EXPECT_EQ(names_in(p.apps), untouched);
    }
    update::settle_at_start(p.installed);
    EXPECT_EQ(names_in(p.apps), c.after_start);
    // The names alone cannot show which version is installed, as the folder is called quorvia
    // either way; its VERSION file tells.
    EXPECT_EQ(read_file(p.installed / "VERSION"), std::string(c.version_after_start) + "\n");
    // Confirming ends a trial: the record and the work folder go, and the version that was running
    // stays. For rows with no trial it must change nothing.
    update::confirm_started(p.installed);
    EXPECT_EQ(names_in(p.apps), c.after_confirm);
    EXPECT_EQ(read_file(p.installed / "VERSION"), std::string(c.version_after_start) + "\n");
    // Passes for every other row through the second condition, so that text must stay identical to
    // the row's name for the check to apply.
    EXPECT_TRUE(fs::exists(root.path() / "outside") || std::string(c.name) != "record naming a folder outside");
  }
}

}  // namespace
}  // namespace quorvia::update_test
