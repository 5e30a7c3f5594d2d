#include "updater/internal/manifest.h"

#include "base/json.h"

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace trovalen::updater {
namespace {

std::string invalid(std::string_view why) { return fmt::format("manifeste des mises à jour invalide : {}", why); }

std::optional<std::uint32_t> parse_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::array<std::uint8_t, 32>> parse_sha256(std::string_view hex) {
  if (hex.size() != 64) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

const boost::json::string* string_member(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value != nullptr ? value->if_string() : nullptr;
}

std::expected<PackageEntry, std::string> parse_package(const boost::json::value& value, std::string_view platform) {
  const auto* object = value.if_object();
  if (object == nullptr) {
    return std::unexpected(invalid(fmt::format("paquet {} illisible", platform)));
  }
  PackageEntry entry;
  const auto* url = string_member(*object, "url");
  if (url == nullptr) {
    return std::unexpected(invalid(fmt::format("adresse du paquet {} absente", platform)));
  }
  entry.url = std::string(*url);
  const auto file_name = package_file_name(entry.url);
  if (!file_name) {
    return std::unexpected(invalid(fmt::format("adresse du paquet {} refusée", platform)));
  }
  entry.file_name = *file_name;

  const auto* size = object->if_contains("size");
  const auto bytes = size != nullptr ? size->if_uint64() : nullptr;
  const auto signed_bytes = size != nullptr ? size->if_int64() : nullptr;
  std::optional<std::uint64_t> count;
  if (bytes != nullptr) {
    count = *bytes;
  } else if (signed_bytes != nullptr && *signed_bytes >= 0) {
    count = static_cast<std::uint64_t>(*signed_bytes);
  }
  if (!count || *count == 0 || *count > kMaxPackageBytes) {
    return std::unexpected(invalid(fmt::format("taille du paquet {} refusée", platform)));
  }
  entry.size = *count;

  const auto* sha256 = string_member(*object, "sha256");
  const auto digest = sha256 != nullptr ? parse_sha256(*sha256) : std::nullopt;
  if (!digest) {
    return std::unexpected(invalid(fmt::format("empreinte sha256 du paquet {} illisible", platform)));
  }
  entry.sha256 = *digest;

  const auto* signature = string_member(*object, "signature");
  if (signature == nullptr || signature->empty()) {
    return std::unexpected(invalid(fmt::format("signature du paquet {} absente", platform)));
  }
  entry.signature = std::string(*signature);
  return entry;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) {
    text.remove_prefix(1);
  }
  const auto first = text.find('.');
  const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  const auto major = parse_number(text.substr(0, first));
  const auto minor = parse_number(text.substr(first + 1, second - first - 1));
  const auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  return Version{*major, *minor, *patch};
}

std::optional<std::string> package_file_name(std::string_view url) {
  const auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) {
    return std::nullopt;
  }
  const auto segments = parsed->encoded_segments();
  if (segments.empty()) {
    return std::nullopt;
  }
  const std::string_view name = *std::prev(segments.end());
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+';
  });
  if (name.empty() || name.size() > 200 || name.front() == '.' || !plain) {
    return std::nullopt;
  }
  return std::string(name);
}

std::expected<UpdateManifest, std::string> parse_manifest(std::string_view text, std::string_view platform) {
  const auto document = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!document) {
    return std::unexpected(invalid(document.error().to_string()));
  }
  const auto* root = document->if_object();
  if (root == nullptr) {
    return std::unexpected(invalid("un objet JSON est attendu"));
  }
  UpdateManifest manifest;
  const auto* version = string_member(*root, "version");
  const auto parsed = version != nullptr ? parse_version(*version) : std::nullopt;
  if (!parsed) {
    return std::unexpected(invalid("version illisible"));
  }
  manifest.version = std::string(*version);
  manifest.parsed_version = *parsed;

  if (const auto* notes = root->if_contains("notes"); notes != nullptr && !notes->is_null()) {
    if (!notes->is_string()) {
      return std::unexpected(invalid("notes illisibles"));
    }
    manifest.notes = std::string(notes->get_string());
  }

  if (const auto* platforms = root->if_contains("platforms"); platforms != nullptr) {
    const auto* table = platforms->if_object();
    if (table == nullptr) {
      return std::unexpected(invalid("liste des plateformes illisible"));
    }
    if (const auto* entry = table->if_contains(platform); entry != nullptr) {
      auto package = parse_package(*entry, platform);
      if (!package) {
        return std::unexpected(std::move(package.error()));
      }
      manifest.package = std::move(*package);
    }
  }
  return manifest;
}

}  // namespace trovalen::updater
