#include "startup/startup_warnings.h"

#include "base/files.h"
#include "base/jsonfile.h"

#include <boost/describe/class.hpp>

#include <algorithm>
#include <system_error>
#include <utility>

namespace trovalen {
namespace {

struct UnseenWarnings {
  std::vector<std::string> warnings;
};
BOOST_DESCRIBE_STRUCT(UnseenWarnings, (), (warnings))

void add_once(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

}  // namespace

StartupWarningsKeeper::StartupWarningsKeeper(std::filesystem::path file, std::shared_ptr<StartupWarnings> collected)
    : file_(std::move(file)), collected_(std::move(collected)) {}

std::optional<std::string> StartupWarningsKeeper::take_back_unseen() {
  if (file_.empty()) return std::nullopt;
  auto loaded = jsonfile::load_json_store<UnseenWarnings>(file_);
  {
    std::lock_guard lock(file_mutex_);
    file_ours_ = loaded.value.has_value() && !loaded.notice;
  }
  if (loaded.value) {
    collected_->with([&](std::vector<std::string>& list) {
      std::vector<std::string> merged;
      for (std::string& text : loaded.value->warnings) add_once(merged, std::move(text));
      for (std::string& text : list) add_once(merged, std::move(text));
      list = std::move(merged);
    });
  }
  return std::move(loaded.notice);
}

std::expected<void, std::string> StartupWarningsKeeper::keep_unseen() {
  if (file_.empty()) return {};
  std::lock_guard lock(file_mutex_);
  UnseenWarnings unseen{collected_->snapshot()};
  std::error_code ec;
  if (unseen.warnings.empty()) {
    // Nothing waits: the file goes with its backup (a backup of warnings already given would
    // bring them back). One this process never read is left as it is.
    if (!file_ours_ || !std::filesystem::exists(file_, ec)) return {};
    std::filesystem::remove(file_, ec);
    if (ec) return std::unexpected(files::cause_text(ec));
    std::filesystem::remove(jsonfile::json_backup_path(file_), ec);
    file_ours_ = false;
    return {};
  }
  auto saved = jsonfile::save_json_record(file_, unseen);
  if (!saved) return std::unexpected(saved.error().message());
  file_ours_ = true;
  return {};
}

std::vector<std::string> StartupWarningsKeeper::hand_out() {
  std::vector<std::string> fresh = collected_->take();
  return given_.with([&](std::vector<std::string>& given) {
    for (std::string& text : fresh) add_once(given, std::move(text));
    return given;
  });
}

void StartupWarningsKeeper::closed(std::string_view text) {
  given_.with([&](std::vector<std::string>& given) { std::erase(given, text); });
}

}  // namespace trovalen
