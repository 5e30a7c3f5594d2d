#include "platform/shared_library.h"

#include <dlfcn.h>

namespace trovalen::platform {

std::expected<std::shared_ptr<SharedLibrary>, std::string> SharedLibrary::open(const std::filesystem::path& path,
                                                                               Unload unload) {
  if (!path.is_absolute()) return std::unexpected(std::string("chemin de bibliothèque non absolu"));
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (unload == Unload::never ? RTLD_NODELETE : 0));
  if (!handle) {
    const char* why = dlerror();
    return std::unexpected(std::string(why ? why : "bibliothèque illisible"));
  }
  return std::shared_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
  if (handle_) dlclose(handle_);
}

void* SharedLibrary::symbol(const std::string& name) const { return handle_ ? dlsym(handle_, name.c_str()) : nullptr; }

}  // namespace trovalen::platform
