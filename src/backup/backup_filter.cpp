#include "backup/backup_filter.h"

#include "base/json.h"
#include "base/secret_members.h"
#include "base/text.h"
#include "platform/data_folder.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <map>

namespace trovalen::backup {
namespace {

constexpr std::array<std::string_view, 8> kExcludedTopFolders{"logs",       "cache",    "gift-fx",   "tts-tmp",
                                                              "tts-models", "crashpad", "ebwebview", "restore-pending"};

// The lock file says which program runs on the folder now: a copy put back would say nothing true.
constexpr std::array<std::string_view, 5> kExcludedTopFiles{"news.json", "backup.json", "overlay-key.json",
                                                            "valorant-key.json", platform::kDataFolderLockName};

// The same value with the members of every object in ascending byte order of their keys, as
// the rewritten copy of a scrubbed store stores them.
boost::json::value sorted_keys(const boost::json::value& value) {
  if (const auto* object = value.if_object()) {
    std::map<std::string, const boost::json::value*> ordered;
    for (const auto& member : *object) ordered.emplace(std::string(member.key()), &member.value());
    boost::json::object out;
    out.reserve(ordered.size());
    for (const auto& [key, member] : ordered) out.emplace(key, sorted_keys(*member));
    return out;
  }
  if (const auto* array = value.if_array()) {
    boost::json::array out;
    out.reserve(array->size());
    for (const auto& element : *array) out.push_back(sorted_keys(element));
    return out;
  }
  return value;
}

// The longest name the scan keeps of a member name: longer names are no secret name.
constexpr std::size_t kLongestSecretName = [] {
  std::size_t longest = 0;
  for (std::string_view name : kSecretMemberNames) longest = std::max(longest, name.size());
  return longest;
}();

// A deep document is still checked (the parser's own stack grows by a few bytes a level); only
// the scrubbing, which builds the document, keeps the reader's usual limit.
constexpr std::size_t kScanMaxDepth = 100'000;

// The events of the streaming parser that matter: member names, as they come.
struct SecretHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::string key;  // the current member name, cut after kLongestSecretName + 1 bytes
  bool found = false;

  using ec = boost::json::error_code;
  bool on_document_begin(ec&) { return true; }
  bool on_document_end(ec&) { return true; }
  bool on_object_begin(ec&) { return true; }
  bool on_object_end(std::size_t, ec&) { return true; }
  bool on_array_begin(ec&) { return true; }
  bool on_array_end(std::size_t, ec&) { return true; }
  bool on_key_part(boost::json::string_view part, std::size_t, ec&) {
    append(part);
    return true;
  }
  bool on_key(boost::json::string_view part, std::size_t, ec&) {
    append(part);
    if (key.size() <= kLongestSecretName && is_secret_member_name(key)) found = true;
    key.clear();
    return true;
  }
  bool on_string_part(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_string(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_number_part(boost::json::string_view, ec&) { return true; }
  bool on_int64(std::int64_t, boost::json::string_view, ec&) { return true; }
  bool on_uint64(std::uint64_t, boost::json::string_view, ec&) { return true; }
  bool on_double(double, boost::json::string_view, ec&) { return true; }
  bool on_bool(bool, ec&) { return true; }
  bool on_null(ec&) { return true; }
  bool on_comment_part(boost::json::string_view, ec&) { return true; }
  bool on_comment(boost::json::string_view, ec&) { return true; }

 private:
  void append(boost::json::string_view part) {
    if (key.size() > kLongestSecretName) return;
    key.append(part.data(), std::min(part.size(), kLongestSecretName + 1 - key.size()));
  }
};

boost::json::parse_options scan_options() {
  boost::json::parse_options options;
  options.max_depth = kScanMaxDepth;
  return options;
}

}  // namespace

// A leading byte-order mark, which the scenes' file may carry, is no part of the document.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct JsonSecretScan::Impl {
  boost::json::basic_parser<SecretHandler> parser{scan_options()};
  bool failed = false;         // refused, or text after the document
  std::size_t mark_bytes = 0;  // bytes of a leading byte-order mark seen so far
  bool mark_checked = false;
};

JsonSecretScan::JsonSecretScan() : impl_(std::make_unique<Impl>()) {}
JsonSecretScan::~JsonSecretScan() = default;

bool JsonSecretScan::feed(std::string_view piece) {
  if (impl_->failed || impl_->parser.handler().found) return false;
  if (!impl_->mark_checked) {
    while (impl_->mark_bytes < kByteOrderMark.size() && !piece.empty() &&
           piece.front() == kByteOrderMark[impl_->mark_bytes]) {
      ++impl_->mark_bytes;
      piece.remove_prefix(1);
    }
    if (impl_->mark_bytes < kByteOrderMark.size() && piece.empty()) return true;  // the mark may go on
    impl_->mark_checked = true;
    // Part of a mark and then something else: no JSON text begins so.
    if (impl_->mark_bytes != 0 && impl_->mark_bytes != kByteOrderMark.size()) impl_->failed = true;
  }
  while (!piece.empty()) {
    boost::json::error_code error;
    if (impl_->parser.done()) {
      // Only white space may follow the document.
      if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos) impl_->failed = true;
      break;
    }
    const std::size_t used = impl_->parser.write_some(true, piece.data(), piece.size(), error);
    if (error || (used == 0 && !impl_->parser.done())) {
      impl_->failed = true;
      break;
    }
    piece.remove_prefix(used);
  }
  return !impl_->failed && !impl_->parser.handler().found;
}

SecretCheck JsonSecretScan::finish() {
  if (impl_->parser.handler().found) return SecretCheck::has_secrets;
  if (impl_->failed) return SecretCheck::unchecked;
  if (!impl_->parser.done()) {
    boost::json::error_code error;
    impl_->parser.write_some(false, "", 0, error);
    if (error || !impl_->parser.done()) return SecretCheck::unchecked;
  }
  return impl_->parser.handler().found ? SecretCheck::has_secrets : SecretCheck::clean;
}

SecretCheck scan_json_for_secrets(std::string_view bytes) {
  JsonSecretScan scan;
  scan.feed(bytes);
  return scan.finish();
}

bool is_excluded_top_folder(std::string_view name) {
  const std::string low = ascii_lower(name);
  return std::find(kExcludedTopFolders.begin(), kExcludedTopFolders.end(), low) != kExcludedTopFolders.end();
}

bool is_excluded_path(std::string_view rel) {
  const auto slash = rel.find('/');
  if (slash != std::string_view::npos) {
    if (is_excluded_top_folder(rel.substr(0, slash))) return true;
  } else if (std::find(kExcludedTopFiles.begin(), kExcludedTopFiles.end(), rel) != kExcludedTopFiles.end()) {
    return true;
  }
  const auto last = rel.rfind('/');
  const std::string low = ascii_lower(last == std::string_view::npos ? rel : rel.substr(last + 1));
  const std::string_view name(low);
  return (name.size() >= 4 && (name.ends_with(".tmp") || name.ends_with(".bak"))) ||
         name.find(".bak-") != std::string_view::npos || name.starts_with(".tmp-") ||
         (name.size() >= 8 && name.ends_with(".partial")) || name == "desktop.ini" || name == "thumbs.db";
}

bool remove_secret_keys(boost::json::value& value) {
  bool removed = false;
  if (auto* object = value.if_object()) {
    for (auto it = object->begin(); it != object->end();) {
      if (is_secret_member_name(it->key())) {
        it = object->erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    for (auto& member : *object) removed = remove_secret_keys(member.value()) || removed;
  } else if (auto* array = value.if_array()) {
    for (auto& element : *array) removed = remove_secret_keys(element) || removed;
  }
  return removed;
}

std::optional<std::string> remove_secrets_from_json(std::string bytes) {
  // Every member name is looked at, repeated ones too, without building the document.
  switch (scan_json_for_secrets(bytes)) {
    case SecretCheck::clean: return bytes;
    case SecretCheck::unchecked: return std::nullopt;
    case SecretCheck::has_secrets: break;
  }
  // Repeated keys are read (the last one wins): the scan saw them all, and every secret goes.
  std::string_view document = bytes;
  if (document.starts_with(kByteOrderMark)) document.remove_prefix(kByteOrderMark.size());
  auto parsed = json::parse_strict(document);
  if (!parsed || !remove_secret_keys(*parsed)) return std::nullopt;
  return json::to_pretty(sorted_keys(*parsed));
}

bool has_text_extension(std::string_view rel) {
  return ascii_iends_with(rel, ".json") || ascii_iends_with(rel, ".txt") || ascii_iends_with(rel, ".csv") ||
         ascii_iends_with(rel, ".toml");
}

bool has_json_extension(std::string_view rel) { return ascii_iends_with(rel, ".json"); }

}  // namespace trovalen::backup
