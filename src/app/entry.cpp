#include "app/entry.h"

#include <cstdlib>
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

}  // namespace

std::vector<std::string> scrub_webview_environment() {
  std::vector<std::string> selected;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view var(*entry);
    std::string_view name = var.substr(0, var.find('='));
    if (is_webview_variable(name)) selected.emplace_back(name);
  }
  for (const std::string& name : selected) {
    if (unsetenv(name.c_str()) != 0) {
      // Never met: the names come from the environment itself.
      throw std::runtime_error("la variable d'environnement " + name + " ne peut pas être retirée");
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
