#include "sharing/shares_store.h"

#include "base/jsonfile.h"
#include "base/logging.h"

namespace trovalen::sharing {
namespace {

constexpr auto shares_log = logging::logger<"trovalen_app::creations::shared">;

}  // namespace

std::map<std::string, std::string> SharesStore::shared_entries() const {
  std::lock_guard lock(mutex_);
  return file_.shared;
}

std::map<std::string, ModEdit> SharesStore::moderating_entries() const {
  std::lock_guard lock(mutex_);
  return file_.moderating;
}

std::optional<std::string> SharesStore::copy_key(std::string_view share_id) const {
  std::lock_guard lock(mutex_);
  if (auto it = file_.copies.find(std::string(share_id)); it != file_.copies.end()) return it->second;
  return std::nullopt;
}

MineFile SharesStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return file_;
}

void SharesStore::set_shared(const std::optional<std::string>& key, std::string_view share_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(file_.shared, [&](const auto& entry) { return entry.second == share_id; });
  if (key) file_.shared[*key] = std::string(share_id);
  save_locked();
}

void SharesStore::record_moderation_copy(const ModEdit& edit) {
  std::lock_guard lock(mutex_);
  file_.moderating[edit.key] = edit;
  save_locked();
}

void SharesStore::drop_moderation_copy(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = file_.moderating.find(std::string(key)); it != file_.moderating.end()) file_.moderating.erase(it);
  save_locked();
}

void SharesStore::record_copy(std::string_view share_id, std::string_view key) {
  std::lock_guard lock(mutex_);
  file_.copies[std::string(share_id)] = std::string(key);
  save_locked();
}

void SharesStore::save() {
  std::lock_guard lock(mutex_);
  save_locked();
}

void SharesStore::save_locked() const {
  if (auto saved = jsonfile::save_json_record(path_, file_); !saved) {
    shares_log().warn("partages.json : {}", saved.error().message());
  }
}

}  // namespace trovalen::sharing
