#include "app/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/WindowMain.h"

namespace tessimar::app {
namespace {

// The folder of the running program, from /proc/self/exe; "" when it cannot be read.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

int RunWindowModule(int argc, char** argv, const std::string& moduleName,
                    const std::string& relativeDir) {
  const std::string folder = ProgramFolder();
  const std::string candidates[] = {folder + "/" + moduleName,
                                    folder + "/" + relativeDir + "/" + moduleName};
  std::string reasons;
  // The module stays loaded until the process ends: Qt's objects live until exit.
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) {
      reasons += (reasons.empty() ? "" : "; ") + path + ": not found";
      continue;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = ::dlerror();
      reasons += (reasons.empty() ? "" : "; ") + std::string(why != nullptr ? why : path);
      continue;
    }
    void* entry = ::dlsym(module, TESSIMAR_WINDOW_ENTRY);
    if (entry == nullptr) {
      reasons += (reasons.empty() ? "" : "; ") + path + ": no " + TESSIMAR_WINDOW_ENTRY;
      continue;
    }
    return reinterpret_cast<TessimarRunWindow>(entry)(argc, argv);
  }
  std::fprintf(stderr,
               "tessimar: cannot load the window (%s); 'tessimar export' and 'tessimar play' "
               "work without it\n",
               reasons.c_str());
  return 1;
}

}  // namespace tessimar::app
