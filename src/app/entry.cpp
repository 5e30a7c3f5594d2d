#include "app/entry.h"

#include "base/files.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace trovalen {
namespace {

bool is_webview_variable(std::string_view name) {
  constexpr std::string_view prefix = "WEBVIEW2_";
  if (name.size() <= prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Why the program cannot use `folder` as its data folder, if it cannot.
std::optional<std::string> data_folder_fault(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return files::cause_text(error);
  const fs::file_status status = fs::status(folder, error);
  if (error) return files::cause_text(error);
  if (!fs::is_directory(status)) return std::string("un fichier occupe sa place");
  // Listing it needs the right to read it, reaching what it holds the right to enter it.
  fs::directory_iterator listing(folder, error);
  if (error) return files::cause_text(error);
  (void)fs::symlink_status(folder / "logs", error);
  if (error && error != std::errc::no_such_file_or_directory) return files::cause_text(error);
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> prepare_data_folder(const std::filesystem::path& folder) {
  auto fault = data_folder_fault(folder);
  if (!fault) return {};
  return std::unexpected(fmt::format(
      "Trovalen ZEZA ne peut pas démarrer : son dossier de données {} est inaccessible ({}). Vérifie que ton compte "
      "peut y lire et y écrire, ou que le disque qui le porte est bien là, puis relance Trovalen ZEZA.",
      folder.string(), *fault));
}

std::vector<std::string> scrub_webview_environment() {
  std::vector<std::string> selected;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view var(*entry);
    std::string_view name = var.substr(0, var.find('='));
    if (is_webview_variable(name)) selected.emplace_back(name);
  }
  for (const std::string& name : selected) {
    if (unsetenv(name.c_str()) != 0) {
      throw std::runtime_error("cannot remove environment variable " + name + ": " + std::strerror(errno));
    }
  }
  return selected;
}

std::string scrub_report(const std::vector<std::string>& removed) {
  if (removed.empty()) return {};
  std::string text = "variables WebView2 ignorées : ";
  for (std::size_t i = 0; i < removed.size(); ++i) {
    if (i) text += ", ";
    text += removed[i];
  }
  return text;
}

}  // namespace trovalen
