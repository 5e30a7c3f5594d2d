// The shares store: which creations are published under which share id, which shared overlays
// were adopted into which creations, and which creations are moderation copies; one MineFile
// under its own lock, written to partages.json by every change.
#pragma once

#include "sharing/records.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::sharing {

inline constexpr std::string_view kSharesFileName = "partages.json";

class SharesStore {
 public:
  SharesStore(std::filesystem::path path, MineFile file) : path_(std::move(path)), file_(std::move(file)) {}
  SharesStore(const SharesStore&) = delete;
  SharesStore& operator=(const SharesStore&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  [[nodiscard]] std::map<std::string, std::string> shared_entries() const;
  [[nodiscard]] std::map<std::string, ModEdit> moderating_entries() const;
  [[nodiscard]] std::optional<std::string> copy_key(std::string_view share_id) const;
  [[nodiscard]] MineFile snapshot() const;

  // Removes `share_id` from every creation that carries it, then records it for `key` when given.
  void set_shared(const std::optional<std::string>& key, std::string_view share_id);
  void record_moderation_copy(const ModEdit& edit);
  void drop_moderation_copy(std::string_view key);
  void record_copy(std::string_view share_id, std::string_view key);
  // Writes the store as it is (a store taken back from its backup goes to its file at once).
  void save();

 private:
  // Writes partages.json; a failure is logged and the change stays in memory.
  void save_locked() const;

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  MineFile file_;
};

}  // namespace trovalen::sharing
