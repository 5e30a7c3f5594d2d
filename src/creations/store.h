// The creations store: every creation in memory as an immutable list, creations.json written
// whole after each change, and what follows the creations: the change hook (the interface's
// `creations_changed`), a change counter for the overlay pages of creations, a feed of the live's
// gifts, follows, shares and subscriptions for those pages, and the pictures that stay readable
// for a creation although its saved elements no longer name them.
//
// Every change goes through edit(): one edit at a time, from the copy of the list to the end of its
// save, so that two edits never lose each other's change. Reads take the current list without
// waiting for an edit.
#pragma once

#include "async/broadcast.h"
#include "async/change_channel.h"
#include "creation_kit/records.h"
#include "live_records/zeza_event.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace trovalen::creations {

using CreationList = std::vector<Creation>;

// The prefix of every failed save.
inline constexpr std::string_view kNotSavedPrefix = "Créations non enregistrées : ";
inline constexpr std::string_view kNotFound = "Création introuvable.";
inline constexpr std::size_t kZezaFeedCapacity = 64;

// Where the store keeps its file and pictures.
struct StoreFolders {
  std::filesystem::path file;        // creations.json
  std::filesystem::path images_dir;  // creation-images, one folder per creation key
};

// What the load learnt about the file.
struct LoadState {
  bool loaded_cleanly = true;  // no warning: the start-up sweep of pictures may run
  // The file on disk holds creations the load dropped or relinked: it is set aside once before the
  // first save writes over it.
  bool set_aside_before_save = false;
};

// A live event as the pages of creations receive it.
using SharedZezaEvent = std::shared_ptr<const ZezaEvent>;

class CreationsStore {
 public:
  CreationsStore(StoreFolders folders, CreationList list, LoadState state);
  CreationsStore(const CreationsStore&) = delete;
  CreationsStore& operator=(const CreationsStore&) = delete;

  [[nodiscard]] const std::filesystem::path& file() const { return folders_.file; }
  [[nodiscard]] const std::filesystem::path& images_dir() const { return folders_.images_dir; }
  [[nodiscard]] std::filesystem::path image_folder(std::string_view key) const;
  [[nodiscard]] bool loaded_cleanly() const { return loaded_cleanly_; }

  // The current list (never changed in place: an edit installs a new one).
  [[nodiscard]] std::shared_ptr<const CreationList> snapshot() const;
  [[nodiscard]] CreationList list_creations() const { return *snapshot(); }
  // The first creation with that key, byte for byte.
  [[nodiscard]] std::optional<Creation> find_creation(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const;

  // The one way to change the list. `change` receives a copy of the list and returns its answer
  // (an std::expected<R, std::string>) or a French refusal. On an answer the copy is written to
  // creations.json, then installed, the counter moves and the hook hears the new list; a refusal
  // or a failed save ("Créations non enregistrées : " and the cause) changes nothing. Edits run one
  // at a time; the file is written on the caller's thread (a thread of the blocking pool).
  template <class F>
  auto edit(F&& change) -> std::invoke_result_t<F, CreationList&> {
    using Result = std::invoke_result_t<F, CreationList&>;
    std::lock_guard lock(edit_mutex_);
    CreationList copy = *snapshot();
    Result answer = std::forward<F>(change)(copy);
    if (!answer) return answer;
    if (auto saved = save_locked(std::move(copy)); !saved) return std::unexpected(std::move(saved.error()));
    return answer;
  }

  // Replaces the hook that hears every saved list (after the save, on the saving thread).
  void set_change_hook(std::function<void(const CreationList&)> hook);
  // Replaces the text made of every list saved and its delivery: `make` lays the list out on a
  // thread of its own while the save writes and flushes the file, `deliver` receives the text on
  // the saving thread once the save succeeded (after the change hook); a failed save drops it.
  using ChangeText = std::function<std::string(const CreationList&)>;
  using DeliverText = std::function<void(std::string)>;
  void set_change_text(ChangeText make, DeliverText deliver);

  // The change counter: moves by one after every successful save.
  [[nodiscard]] const async::ChangeSignal& changed() const { return changes_; }
  [[nodiscard]] std::uint64_t change_count() const { return changes_.version(); }

  // The live's events for the pages of creations; the feed carries events only while some page
  // holds a subscription.
  class ZezaSubscription {
   public:
    async::Broadcast<SharedZezaEvent>::Receiver receiver;
    ~ZezaSubscription();
    ZezaSubscription(ZezaSubscription&&) noexcept;
    ZezaSubscription& operator=(ZezaSubscription&&) = delete;

   private:
    friend class CreationsStore;
    ZezaSubscription(async::Broadcast<SharedZezaEvent>::Receiver r, std::shared_ptr<std::atomic<int>> listeners);
    std::shared_ptr<std::atomic<int>> listeners_;
  };
  [[nodiscard]] ZezaSubscription subscribe_zeza() const;
  // Sends a gift, follow, share or subscription to the pages when one listens; nothing else.
  void offer_zeza_event(const ZezaEvent& event) const;

  // Pictures readable for a creation besides those its elements name.
  void keep_image(std::string_view key, std::string_view name);
  [[nodiscard]] bool is_kept(std::string_view key, std::string_view name) const;
  void forget_kept_images(std::string_view key);

 private:
  [[nodiscard]] std::expected<void, std::string> save_locked(CreationList list);

  StoreFolders folders_;
  const bool loaded_cleanly_;
  bool set_aside_before_save_;  // guarded by edit_mutex_

  std::mutex edit_mutex_;
  mutable std::mutex list_mutex_;
  std::shared_ptr<const CreationList> list_;

  std::mutex hook_mutex_;
  std::function<void(const CreationList&)> hook_;
  ChangeText make_text_;
  DeliverText deliver_text_;

  async::ChangeSignal changes_;
  async::Broadcast<SharedZezaEvent> zeza_{kZezaFeedCapacity};
  std::shared_ptr<std::atomic<int>> zeza_listeners_ = std::make_shared<std::atomic<int>>(0);

  mutable std::mutex kept_mutex_;
  std::set<std::pair<std::string, std::string>, std::less<>> kept_;
};

// Writes `list` as creations.json (pretty) through the store files' atomic save; the system's
// text on failure.
[[nodiscard]] std::expected<void, std::string> save_creations_file(const std::filesystem::path& path,
                                                                   const CreationList& list);

}  // namespace trovalen::creations
