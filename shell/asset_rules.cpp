#include "shell/asset_rules.h"

#include <utility>

namespace trovalen::shell {
namespace {

std::string_view extension_of(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".png", "image/png"},
    {".webp", "image/webp"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain"},
}};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view content_type_for(std::string_view key) {
  std::string_view ext = extension_of(key);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

bool already_compressed(std::string_view key) {
  std::string_view ext = extension_of(key);
  return ext == ".png" || ext == ".webp" || ext == ".woff2";
}

std::string content_security_policy(const std::vector<std::string>& script_hashes) {
  std::string images = "'self' data: blob:";
  for (std::string_view d : kImageHostDomains) {
    images += " https://*.";
    images += d;
  }
  std::string scripts = "'self'";
  for (const std::string& h : script_hashes) {
    scripts += ' ';
    scripts += h;
  }
  std::string policy;
  auto add = [&](std::string_view directive, std::string_view sources) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
    policy += ' ';
    policy += sources;
  };
  add("base-uri", "'self'");
  add("connect-src", "'none'");
  add("default-src", "'self'");
  add("font-src", "'self' data:");
  add("form-action", "'none'");
  add("frame-src", "http://127.0.0.1:*");
  add("img-src", images);
  add("media-src", "'self' data: blob:");
  add("object-src", "'none'");
  add("script-src", scripts);
  add("style-src", "'self' 'unsafe-inline'");
  return policy;
}

std::expected<std::string, std::string> with_policy_meta(std::string_view html, std::string_view policy) {
  // The first "<head" followed by '>' or white space, in any letter case.
  std::size_t at = std::string_view::npos;
  for (std::size_t i = 0; i + 5 < html.size(); ++i) {
    if (html[i] != '<' || lower(html[i + 1]) != 'h' || lower(html[i + 2]) != 'e' || lower(html[i + 3]) != 'a' ||
        lower(html[i + 4]) != 'd') {
      continue;
    }
    char next = html[i + 5];
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      at = html.find('>', i);
      break;
    }
  }
  if (at == std::string_view::npos) return std::unexpected(std::string("no <head> tag"));
  std::string out;
  out.reserve(html.size() + policy.size() + 64);
  out.append(html.substr(0, at + 1));
  out.append("\n<meta http-equiv=\"Content-Security-Policy\" content=\"");
  out.append(policy);
  out.append("\">");
  out.append(html.substr(at + 1));
  return out;
}

}  // namespace trovalen::shell
