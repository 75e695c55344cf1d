/*
 * Opens the module's file when the object is made and loads it through that descriptor on the
 * first entry() call. load() runs once and leaves either entry_ or a reason in failure_, which
 * entry() turns into its answer.
 */
#include "update/updater_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace quorvia::update {

UpdaterModule::UpdaterModule(const std::filesystem::path& file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}

UpdaterModule::~UpdaterModule() {
  // Closing the descriptor does not unload the module; the handle from dlopen is separate.
  if (fd_ >= 0) close(fd_);
}

std::shared_ptr<UpdaterModule> UpdaterModule::beside_this_program() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // With an empty path open() fails, so an unreadable link shows up only as an error from entry().
  return std::make_shared<UpdaterModule>(ec ? std::filesystem::path() : self.parent_path() / kUpdaterModuleFile);
}

Result<const UpdaterModuleEntry*> UpdaterModule::entry() {
  std::call_once(loaded_, [this] { load(); });
  // call_once also makes the members load() wrote visible to every caller, so they are read
  // without a lock.
  if (!entry_) return Error{"updater_module", failure_};
  return entry_;
}

void UpdaterModule::load() {
  if (fd_ < 0) {
    failure_ = "the updater module was not there when the program started";
    return;
  }
  // Through the file opened at start: the path may name another version's module by now.
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  // RTLD_NOW makes an unresolved function fail here, not in the middle of an install.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    failure_ = why ? why : "the updater module could not be loaded";
    return;
  }
  using EntryFunction = const UpdaterModuleEntry* (*)();
  auto function = reinterpret_cast<EntryFunction>(dlsym(handle, kUpdaterModuleSymbol));
  const UpdaterModuleEntry* entry = function ? function() : nullptr;
  // The number is checked before either function pointer is used, since another interface may lay
  // the struct out differently.
  if (!entry || entry->interface_version != kUpdaterModuleInterface) {
    failure_ = "the file is not this program's updater module";
    dlclose(handle);
    return;
  }
  entry_ = entry;  // kept loaded for the life of the process
}

}  // namespace quorvia::update
