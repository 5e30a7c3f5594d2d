#include "startup/startup_warnings.h"

#include "base/file_digest.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/describe/class.hpp>

#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace trovalen {
namespace {

namespace fs = std::filesystem;

constexpr auto startup_warnings_log = logging::logger<"trovalen_app::startup_warnings">;

struct UnseenWarnings {
  std::vector<std::string> warnings;
};
BOOST_DESCRIBE_STRUCT(UnseenWarnings, (), (warnings))

// The texts of `first`, then those of `second`, each once, in the order they came: one pass over
// a hashed set (a file of 100,000 warnings took minutes when each was looked for in the list).
std::vector<std::string> each_once(std::vector<std::string> first, std::vector<std::string> second) {
  std::vector<std::string> out;
  // Reserved once, the texts never move: the set may look at them where they are.
  out.reserve(first.size() + second.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(out.capacity());
  for (std::vector<std::string>* list : {&first, &second}) {
    for (std::string& text : *list) {
      if (seen.contains(text)) continue;
      out.push_back(std::move(text));
      seen.insert(out.back());
    }
  }
  return out;
}

// At most the most kept: the newest, after the warning that says older ones went (once, first).
std::vector<std::string> bounded(std::vector<std::string> list) {
  const bool dropped_before = std::erase(list, kOlderStartupWarningsDropped) > 0;
  const std::size_t room = kKeptStartupWarningsMax - 1;
  if (list.size() > room) {
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(room));
  } else if (!dropped_before) {
    return list;
  }
  list.insert(list.begin(), std::string(kOlderStartupWarningsDropped));
  return list;
}

fs::path shown_mark_path(const fs::path& file) {
  fs::path mark = file;
  mark += kStartupWarningsShownSuffix;
  return mark;
}

// The digest of the file's bytes, as the mark holds it; none when it cannot be read.
std::optional<std::string> bytes_digest(const fs::path& file) {
  auto digest = file_sha256(file);
  if (!digest) return std::nullopt;
  return digest_hex(*digest);
}

// Whether the mark beside a file holds the digest of its bytes: an earlier start gave the
// warnings of the file there, bytes for bytes.
bool marks_bytes(std::string_view mark, const std::optional<std::string>& digest) {
  return digest && trim_white_space(mark) == *digest;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

StartupWarningsKeeper::StartupWarningsKeeper(std::filesystem::path file, std::shared_ptr<StartupWarnings> collected,
                                             std::filesystem::path elsewhere)
    : file_(std::move(file)), collected_(std::move(collected)), elsewhere_(std::move(elsewhere)) {}

std::vector<fs::path> StartupWarningsKeeper::marks() const {
  std::vector<fs::path> out{shown_mark_path(file_)};
  if (!elsewhere_.empty()) out.push_back(elsewhere_ / kStartupWarningsShownElsewhereName);
  return out;
}

std::optional<std::string> StartupWarningsKeeper::take_back_unseen() {
  if (file_.empty()) return std::nullopt;
  auto loaded = jsonfile::load_json_store<UnseenWarnings>(file_);
  const bool clean = loaded.value.has_value() && !loaded.notice;
  // Without a mark (as nearly always) nothing more is read.
  bool given = false;
  for (const fs::path& mark_path : marks()) {
    auto mark = files::read_file(mark_path);
    if (!mark) continue;
    const bool this_one = clean && marks_bytes(*mark, bytes_digest(file_));
    if (!this_one) remove_quietly(mark_path);  // the file changed since: the mark is stale
    given = given || this_one;
  }
  {
    std::lock_guard lock(file_mutex_);
    file_ours_ = clean;
  }
  if (given) {
    startup_warnings_log().info("{} : messages déjà donnés à une fenêtre, non repris", kStartupWarningsFileName);
  } else if (loaded.value) {
    collected_->with([&](std::vector<std::string>& list) {
      list = bounded(each_once(std::move(loaded.value->warnings), std::move(list)));
    });
  }
  return std::move(loaded.notice);
}

std::expected<void, std::string> StartupWarningsKeeper::keep_unseen() {
  if (file_.empty()) return {};
  std::lock_guard lock(file_mutex_);
  UnseenWarnings unseen{bounded(each_once(collected_->snapshot(), {}))};
  if (unseen.warnings.empty()) return forget_given();
  // The backup holds the text in force, never a version replaced: a damaged file gives back what
  // it held, and no warning already given comes back from there.
  const std::string text = json::to_pretty_json(unseen);
  auto saved = jsonfile::save_json_file(file_, text);
  if (!saved) return std::unexpected(saved.error().message());
  jsonfile::replace_backup(file_, text);
  for (const fs::path& mark : marks()) remove_quietly(mark);
  file_ours_ = true;
  return {};
}

std::expected<void, std::string> StartupWarningsKeeper::forget_given() {
  // Nothing waits: the file goes with its backup (a backup of warnings already given would
  // bring them back). One this process never read is left as it is.
  std::error_code ec;
  if (!file_ours_ || !fs::exists(file_, ec)) return {};
  fs::remove(file_, ec);
  if (!ec) {
    remove_quietly(jsonfile::json_backup_path(file_));
    for (const fs::path& mark : marks()) remove_quietly(mark);
    file_ours_ = false;
    return {};
  }
  const std::string refused = files::cause_text(ec);
  // A file that stays (a folder that takes no change, a file another program holds) is emptied
  // in place; one that cannot be written either is marked as given beside it, which a folder that
  // takes new files allows, or else in the user's folder elsewhere (a read-only folder holding an
  // immutable file). Either way no later start gives its warnings again. One emptied or marked by
  // an earlier call is left so, without a word more.
  const std::string empty = json::to_pretty_json(UnseenWarnings{});
  const auto digest = bytes_digest(file_);
  if (auto held = files::read_file(file_); held && *held == empty) return {};
  for (const fs::path& mark : marks()) {
    if (auto marked = files::read_file(mark); marked && marks_bytes(*marked, digest)) return {};
  }
  const auto status = files::entry_status(file_);
  if (status && status->kind == files::EntryKind::regular && files::write_file(file_, empty)) {
    remove_quietly(jsonfile::json_backup_path(file_));
    for (const fs::path& mark : marks()) remove_quietly(mark);
    startup_warnings_log().warn("{} n'a pas pu être supprimé ({}) : il a été vidé", kStartupWarningsFileName, refused);
    return {};
  }
  if (!digest) return std::unexpected(refused);
  for (const fs::path& mark : marks()) {
    fs::path mark_tmp = mark;
    mark_tmp += ".tmp";
    std::error_code made;
    files::make_folders(mark.parent_path(), made);
    if (!files::replace_file(mark, mark_tmp, *digest + "\n")) continue;
    startup_warnings_log().warn("{} n'a pu être ni supprimé ni vidé ({}) : ses messages sont notés comme donnés ({})",
                                kStartupWarningsFileName, refused, mark.string());
    return {};
  }
  return std::unexpected(refused);
}

std::vector<std::string> StartupWarningsKeeper::hand_out() {
  std::vector<std::string> fresh = collected_->take();
  return given_.with([&](std::vector<std::string>& given) {
    given = each_once(std::move(given), std::move(fresh));
    return given;
  });
}

void StartupWarningsKeeper::closed(std::string_view text) {
  given_.with([&](std::vector<std::string>& given) { std::erase(given, text); });
}

}  // namespace trovalen
