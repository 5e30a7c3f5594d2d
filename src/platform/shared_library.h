// A shared library loaded at run time from a file by its absolute path (a runtime that comes
// with a downloaded pack), and the symbols it exports. The caller checks the file first.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::platform {

class SharedLibrary {
 public:
  // Whether the library leaves the process when its last handle goes, or stays (a runtime whose
  // threads and statics must outlive every handle).
  enum class Unload { when_released, never };

  // Loads the library, its symbols resolved at once and kept to it; the loader's text when it
  // cannot (a relative path is refused).
  [[nodiscard]] static std::expected<std::shared_ptr<SharedLibrary>, std::string> open(
      const std::filesystem::path& path, Unload unload = Unload::when_released);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of an exported symbol; null when the library has none of that name.
  [[nodiscard]] void* symbol(const std::string& name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace trovalen::platform
