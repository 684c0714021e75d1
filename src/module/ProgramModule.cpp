// SPDX-License-Identifier: GPL-3.0-or-later
#include "module/ProgramModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace tessimar::module {
namespace {

// The folder of the running program, from /proc/self/exe; "" when it cannot be read.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

void AddReason(std::string& reasons, const std::string& reason) {
  reasons += (reasons.empty() ? "" : "; ") + reason;
}

}  // namespace

const char* const kProgramModuleDir = TESSIMAR_PROGRAM_MODULE_DIR;

ModuleEntry LoadProgramModule(const std::string& moduleName, const char* entryName) {
  const std::string folder = ProgramFolder();
  const std::string candidates[] = {folder + "/" + moduleName,
                                    folder + "/" + kProgramModuleDir + "/" + moduleName};
  ModuleEntry found;
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) {
      AddReason(found.error, path + ": not found");
      continue;
    }
    // RTLD_NOW makes an unresolved function fail here, where the next place can still be tried,
    // instead of at its first call; RTLD_LOCAL keeps the module's symbols from resolving those of
    // later loads.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // dlerror clears its message when read, so it is called once and kept.
      const char* why = ::dlerror();
      AddReason(found.error, why != nullptr ? std::string(why) : path + ": cannot be loaded");
      continue;
    }
    found.address = ::dlsym(module, entryName);
    // error may still hold the first place's reason here, so only address tells success. The
    // handle is not closed, which keeps address valid.
    if (found.address != nullptr) return found;
    AddReason(found.error, path + ": no " + entryName);
  }
  return found;
}

}  // namespace tessimar::module
