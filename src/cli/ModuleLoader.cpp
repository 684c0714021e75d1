/*
 * Loads a shared module from the first of two places that yields the wanted entry. Each failed
 * place adds its reason to one text, separated by semicolons, which matters to the caller only
 * when both have failed.
 */
#include "cli/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace tessimar::cli {
namespace {

// The folder of the running program, from /proc/self/exe; "" when it cannot be read.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the string is built from the returned length.
  std::string exe(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

void* LoadModuleEntry(const std::string& moduleName, const std::string& relativeDir,
                      const char* entry, std::string& reasons) {
  const std::string folder = ProgramFolder();
  const std::string candidates[] = {folder + "/" + moduleName,
                                    folder + "/" + relativeDir + "/" + moduleName};
  reasons.clear();
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) {
      reasons += (reasons.empty() ? "" : "; ") + path + ": not found";
      continue;
    }
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be reported, and not at a
    // later call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = ::dlerror();
      reasons += (reasons.empty() ? "" : "; ") + std::string(why != nullptr ? why : path);
      continue;
    }
    if (void* address = ::dlsym(module, entry)) return address;
    // A module without the entry stays loaded while the next place is tried.
    reasons += (reasons.empty() ? "" : "; ") + path + ": no " + entry;
  }
  return nullptr;
}

}  // namespace tessimar::cli
