#include "tik360/install_search.h"

#include "base/text.h"
#include "platform/folders.h"
#include "tik360/process_scan.h"

#include <algorithm>
#include <system_error>

namespace trovalen::tik360 {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

bool is_tik360_exe_name(std::string_view file_name) { return is_tik360_process_name(file_name); }

std::optional<fs::path> find_tik360_exe_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_tik360_exe_name(utf8_lossy(it->path().filename().string())) && is_file(it->path())) {
      found.push_back(it->path());
    }
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

InstallPlaces system_install_places() {
  InstallPlaces places;
  if (const auto data = platform::local_data_dir()) {
    places.per_user = *data / "tik360-dashboard" / "tik360";
    places.program_folders.push_back(*data);
  }
  for (const char* folder : {"/opt", "/usr/local/lib", "/usr/lib"}) places.program_folders.emplace_back(folder);
  return places;
}

std::expected<fs::path, Tik360Status> find_tik360_install(const InstallPlaces& places,
                                                          const std::vector<platform::ProcessInfo>& processes) {
  if (places.per_user && is_file(*places.per_user)) return *places.per_user;
  for (const fs::path& folder : places.program_folders) {
    for (const char* sub : {"tik360-dashboard", "TIK360", "TIK360 Dashboard"}) {
      if (auto found = find_tik360_exe_in(folder / sub)) return *found;
    }
  }
  for (const platform::ProcessInfo& process : processes) {
    if (!is_tik360_process_name(utf8_lossy(process.name)) || !process.exe_path) continue;
    if (is_file(*process.exe_path)) return *process.exe_path;
  }
  const std::string detail = places.per_user ? places.per_user->string() : "dossier de données inconnu";
  return std::unexpected(Tik360Status{Tik360Status::Kind::not_installed, detail, {}});
}

std::expected<fs::path, Tik360Status> find_tik360_install() {
  const auto processes = platform::list_processes();
  return find_tik360_install(system_install_places(), processes ? *processes : std::vector<platform::ProcessInfo>{});
}

}  // namespace trovalen::tik360
