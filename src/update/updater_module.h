// The updater module: the updater's network, signature and unpacking code (libcurl, libsodium,
// libarchive and everything they bring in) built as a file of its own, `quorvia-updater.so`,
// installed beside the program and loaded only when `check_update` or `install_update` first runs.
// The program starts without those libraries; what start-up itself needs of the updater (the
// tidy-up after an interrupted install, the confirmation that a new version started, the guard and
// the restart) stays in the program.
//
// The module travels with the program: it lies in the install folder, which an update replaces as
// a whole. The program opens the file at start and later loads it through that open file, so that
// it loads the module of its own version even when an update by another copy has replaced the
// folder in between.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/result.h"
#include "update/config.h"
#include "update/guard.h"

namespace quorvia::update {

inline constexpr const char* kUpdaterModuleFile = "quorvia-updater.so";
// The one symbol the module exports: `const UpdaterModuleEntry* quorvia_updater_module()`.
inline constexpr const char* kUpdaterModuleSymbol = "quorvia_updater_module";
// Changes whenever UpdaterModuleEntry or a type it passes changes.
inline constexpr std::uint32_t kUpdaterModuleInterface = 1;

// What `check_update` answers: the version on offer (normalised) and its notes.
struct Offer {
  std::string version;
  std::optional<std::string> notes;
};

// The module's functions. The program and the module come from one build, so C++ types cross.
struct UpdaterModuleEntry {
  std::uint32_t interface_version;
  // The update on offer, nullopt for "no update"; an error when the check failed.
  Result<std::optional<Offer>> (*check)(const Config& config);
  // Checks again and installs the newest version on offer (no update on offer is an error); the
  // answer restarts into it.
  Result<std::unique_ptr<PendingRestart>> (*install_newest)(const Config& config);
};

// The module installed with the running program: opened when made, loaded on first use.
class UpdaterModule {
 public:
  // Opens `file` (one open(2)); a file that is not there fails later, when the module is needed.
  explicit UpdaterModule(const std::filesystem::path& file);
  ~UpdaterModule();
  UpdaterModule(const UpdaterModule&) = delete;
  UpdaterModule& operator=(const UpdaterModule&) = delete;

  // The module beside the running program's own file.
  static std::shared_ptr<UpdaterModule> beside_this_program();

  // Loads the module on the first call (any thread; later calls wait for the first), its libraries
  // bound at once and kept in a scope of their own, out of the program's. An error when the file
  // cannot be loaded or is not a module of this program; the error stays for later calls. The
  // module is never unloaded.
  Result<const UpdaterModuleEntry*> entry();

 private:
  void load();

  int fd_ = -1;
  std::once_flag loaded_;
  const UpdaterModuleEntry* entry_ = nullptr;
  std::string failure_;
};

}  // namespace quorvia::update
