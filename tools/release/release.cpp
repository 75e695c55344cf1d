// quorvia-release: makes a signed release of an install folder.
//
//   quorvia-release --folder dist/quorvia --secret-key quorvia-update.key
//       --url https://download.quorvia.example/desktop/linux/quorvia-0.2.0-linux-x86_64.tar.gz
//       --out dist/update [--version 0.2.0] [--notes TEXT] [--pub-date TIME] [--platform linux-x86_64]
//
// --version defaults to the version this build's program was built with (the CMake project
// version), so a release of this build's install folder offers the version that folder runs.
// Writes to the --out folder:
//   quorvia-VERSION-PLATFORM.tar.gz          the folder's contents, gzip-compressed tar
//   quorvia-VERSION-PLATFORM.tar.gz.minisig  its signature, made by the `minisign` program
//   latest.json                              the feed document that offers it at --url
// With --package FILE instead of --folder, FILE is taken as the package as it is (the tests use
// this to sign archives that a folder could not produce).
//
// minisign asks for the secret key's password on the terminal when the key has one.
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/build_settings.h"
#include "update/semver.h"
#include "update/updater_module.h"

// Turns an install folder or a ready-made archive into a signed release: the package, a detached
// signature and a JSON feed that carries that signature inline. main runs the steps in a fixed
// order because they hand files to each other on disk: the package must be complete before
// minisign reads it, and the signature must exist before it is encoded into the feed. Options are
// settled first and not changed afterwards. A detected problem ends the process through fail, so
// the steps return no error codes, and files already written stay in the output folder.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Once parse_options returns, exactly one of folder and package is set, and main chooses between
// packing and copying by that.
struct Options {
  std::optional<fs::path> folder;
  std::optional<fs::path> package;
  std::string version;
  fs::path secret_key;
  std::string url;
  fs::path out;
  // Without notes the feed has no such key; without pub_date it gets the current time.
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string platform = "linux-x86_64";
  std::string program = "quorvia";
};

constexpr const char* kUsage =
    "usage: quorvia-release (--folder DIR | --package FILE) --secret-key FILE --url URL --out DIR\n"
    "                       [--version VERSION] [--notes TEXT] [--pub-date TIME]\n"
    "                       [--platform KEY] [--program NAME]\n";

// std::exit does not unwind the stack, so local objects of the callers are not destroyed. Being
// noreturn, it lets callers use a value right after checking it.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "quorvia-release: " << message << "\n";
  std::exit(1);
}

// Collects the name and value pairs in a map, then removes each known name as it is read, so
// whatever remains is unknown. A repeated option keeps its last value.
Options parse_options(int argc, char** argv) {
  Options options;
  std::map<std::string, std::string> given;
  // Arguments go in pairs: with "--folder a --url", argc is 4, and at i = 3 there is no value
  // left, so parsing fails.
  for (int i = 1; i < argc; i += 2) {
    std::string key = argv[i];
    if (key.rfind("--", 0) != 0 || i + 1 >= argc) fail(std::string("bad arguments\n") + kUsage);
    given[key.substr(2)] = argv[i + 1];
  }
  auto take = [&](const char* key) -> std::optional<std::string> {
    auto it = given.find(key);
    if (it == given.end()) return std::nullopt;
    std::string value = it->second;
    given.erase(it);
    return value;
  };
  auto require = [&](const char* key) {
    auto value = take(key);
    if (!value) fail(std::string("--") + key + " is required\n" + kUsage);
    return *value;
  };
  if (auto v = take("folder")) options.folder = *v;
  if (auto v = take("package")) options.package = *v;
  // Equal means both or neither were given.
  if (options.folder.has_value() == options.package.has_value()) fail(std::string("give --folder or --package\n") + kUsage);
  options.version = take("version").value_or(quorvia::build::kVersion);
  options.secret_key = require("secret-key");
  options.url = require("url");
  options.out = require("out");
  options.notes = take("notes");
  options.pub_date = take("pub-date");
  if (auto v = take("platform")) options.platform = *v;
  if (auto v = take("program")) options.program = *v;
  if (!given.empty()) fail("unknown option --" + given.begin()->first + "\n" + kUsage);
  // main dereferences the parsed version without a test and relies on this check.
  if (!quorvia::update::parse_version(options.version)) fail("--version is not a semantic version");
  return options;
}

// ---- Packing ---------------------------------------------------------------------------------

struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Adds data to the entry whose header was written last, so it must follow archive_write_header for
// the same file.
void write_file_data(archive* writer, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot read " + file.string());
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short, so gcount decides the length: 70000 bytes arrive as
    // 65536 and then 4464. An exact multiple of the buffer ends with a read of 0 bytes, which is
    // skipped.
    if (in.gcount() > 0 && archive_write_data(writer, buffer.data(), static_cast<size_t>(in.gcount())) < 0)
      fail("cannot write the package");
  }
}

// Everything under `folder`, sorted so that the same folder always packs the same way.
std::vector<fs::path> folder_contents(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const auto& item : fs::recursive_directory_iterator(folder)) paths.push_back(item.path());
  // Directory iteration has no defined order. Sorting also puts a folder before what it holds,
  // such as "lib" before "lib/a.so".
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The package holds the folder's contents with names relative to it; owners are not kept.
void pack_folder(const fs::path& folder, const std::string& program, const fs::path& package) {
  // X_OK also succeeds for a folder that can be entered, hence the second test.
  if (access((folder / program).c_str(), X_OK) != 0 || !fs::is_regular_file(folder / program))
    fail((folder / program).string() + " is not an executable program: the updater would refuse the package");
  // The installed version updates itself with the module in its own folder.
  if (!fs::is_regular_file(folder / quorvia::update::kUpdaterModuleFile))
    fail((folder / quorvia::update::kUpdaterModuleFile).string() +
         " is missing: the version in this package could never update itself again");

  std::unique_ptr<archive, WriteDeleter> writer(archive_write_new());
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  if (archive_write_open_filename(writer.get(), package.c_str()) != ARCHIVE_OK)
    fail("cannot create " + package.string());

  for (const auto& path : folder_contents(folder)) {
    struct stat info {};
    // lstat describes a link itself rather than its target, so links are packed as links.
    if (lstat(path.c_str(), &info) != 0) fail("cannot read " + path.string());
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
      fail(path.string() + " is neither a file, a folder nor a link");

    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    // Fills in mode, times, size and owner together, so the overrides below must come after it.
    archive_entry_copy_stat(entry.get(), &info);
    // With folder "dist/quorvia", "dist/quorvia/lib/a.so" is stored as "lib/a.so".
    archive_entry_set_pathname(entry.get(), path.lexically_relative(folder).c_str());
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_nlink(entry.get(), 1);
    if (S_ISLNK(info.st_mode)) archive_entry_set_symlink(entry.get(), fs::read_symlink(path).c_str());
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) fail("cannot write the package");
    if (S_ISREG(info.st_mode)) write_file_data(writer.get(), path);
  }
  // Closing flushes the remaining compressed data, so a full disk may show only here. The deleter
  // would discard that result.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) fail("cannot finish the package");
}

// ---- Signing and the feed ----------------------------------------------------------------------

void sign_with_minisign(const fs::path& secret_key, const fs::path& package, const fs::path& signature) {
  std::vector<std::string> args = {"minisign", "-S", "-s", secret_key.string(), "-m", package.string(),
                                   "-x", signature.string()};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive and unchanged until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // No shell is involved, so paths with spaces arrive intact. With no file actions the child
  // inherits the terminal, which the password prompt needs.
  if (posix_spawnp(&pid, "minisign", nullptr, nullptr, argv.data(), environ) != 0)
    fail("cannot start minisign: is it installed?");
  int status = 0;
  // A signal can interrupt the wait, which is then repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by signal counts as failure too; the exit status has meaning only after a normal exit.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("minisign could not sign the package");
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string base64(const std::string& bytes) {
  // The encoded length includes a NUL: 3 bytes need 4 characters plus 1, and the resize below
  // brings 5 back to 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string now_rfc3339() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32];
  // gmtime gives UTC, which the literal Z states.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

void write_feed(const Options& options, const std::string& signature_base64, const fs::path& feed) {
  // The ordered variant writes keys in the order they are set here.
  nlohmann::ordered_json doc;
  doc["version"] = options.version;
  if (options.notes) doc["notes"] = *options.notes;
  doc["pub_date"] = options.pub_date.value_or(now_rfc3339());
  doc["platforms"][options.platform] = {{"url", options.url}, {"signature", signature_base64}};
  std::ofstream out(feed, std::ios::binary | std::ios::trunc);
  out << doc.dump(2) << "\n";
  if (!out) fail("cannot write " + feed.string());
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  // A result of 1 means already initialised, so only negative values are failures.
  if (sodium_init() < 0) fail("libsodium unavailable");
  std::error_code ec;
  fs::create_directories(options.out, ec);
  if (ec) fail("cannot create " + options.out.string());

  const std::string version_text = quorvia::update::parse_version(options.version)->text();
  const fs::path package = options.out / ("quorvia-" + version_text + "-" + options.platform + ".tar.gz");
  if (options.folder) {
    pack_folder(*options.folder, options.program, package);
  } else if (fs::absolute(*options.package) != fs::absolute(package)) {
    // Skipped when the given package already sits at the output path, since a file cannot be
    // copied onto itself.
    fs::copy_file(*options.package, package, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("cannot copy " + options.package->string());
  }
  const fs::path signature = package.string() + ".minisig";
  sign_with_minisign(options.secret_key, package, signature);
  write_feed(options, base64(read_file(signature)), options.out / "latest.json");
  // Printed only after every step has finished; errors go to stderr instead.
  std::cout << package.string() << "\n" << signature.string() << "\n" << (options.out / "latest.json").string() << "\n";
  return 0;
}
