// One overlay state file (jars, games, ...): the content that the live changes in memory, a flag
// saying it changed since the last save, and the save that writes it. Changes hold the data lock
// only; a save holds its own save lock around the whole write and the data lock only to decide
// and copy, so the live is never held up by the disk and two saves of one file never interleave.
#pragma once

#include "async/change_channel.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/locked.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace trovalen::overlay_store {

using json::Json;

template <class Content>
class StateFileStore {
 public:
  // `changes` is notified after each change, once the data lock is released (the saver waits on
  // it).
  StateFileStore(std::filesystem::path path, Content content, async::ChangeSignal changes = {})
      : path_(std::move(path)), data_(Data{std::move(content), false}), changes_(std::move(changes)) {}

  const std::filesystem::path& path() const { return path_; }

  // Runs `edit` on the content under the data lock and marks the store for saving.
  template <class F>
  auto change(F&& edit) {
    const Notify notify{changes_};
    return data_.with([&](Data& data) {
      data.changed = true;
      return std::forward<F>(edit)(data.content);
    });
  }

  // Runs `edit` on the content under the data lock; the store is marked for saving, and the saver
  // told, only when `edit` answers that it changed something.
  template <class F>
  bool change_if(F&& edit) {
    const bool changed = data_.with([&](Data& data) {
      const bool edited = std::forward<F>(edit)(data.content);
      if (edited) data.changed = true;
      return edited;
    });
    if (changed) changes_.notify();
    return changed;
  }

  // Runs `look` on the content under the data lock.
  template <class F>
  auto read(F&& look) const {
    return data_.with([&](const Data& data) { return std::forward<F>(look)(data.content); });
  }

  [[nodiscard]] bool changed() const {
    return data_.with([](const Data& data) { return data.changed; });
  }

  // The document to write, taken under the data lock from the content and whether it changed
  // since the last save (the flag is cleared); nothing when there is nothing to write.
  using Snapshot = std::function<std::optional<Json>(const Content&, bool changed)>;

  // Writes the document `snapshot` gives with the atomic store writer. A failed write marks the
  // store again, so that the next save retries; the error is the writer's text.
  [[nodiscard]] std::expected<void, std::string> save(const Snapshot& snapshot) {
    return save_text(snapshot, [](const Json& document) { return json::to_pretty(document); });
  }

  // The same in two steps: `take` copies what to write under the data lock (from the content and
  // whether it changed since the last save, the flag cleared; an empty optional when there is
  // nothing to write), and `text` turns that copy into the file's text once the lock is released.
  template <class Take, class Text>
  [[nodiscard]] std::expected<void, std::string> save_text(Take&& take, Text&& text) {
    std::lock_guard saving(save_mutex_);
    auto taken = data_.with([&](Data& data) {
      const bool was_changed = std::exchange(data.changed, false);
      return std::forward<Take>(take)(std::as_const(data.content), was_changed);
    });
    if (!taken) return {};
    auto saved = jsonfile::save_json_file(path_, std::forward<Text>(text)(*taken));
    if (!saved) {
      data_.with([](Data& data) { data.changed = true; });
      return std::unexpected(saved.error().message());
    }
    return {};
  }

 private:
  struct Data {
    Content content;
    bool changed = false;
  };
  struct Notify {
    const async::ChangeSignal& signal;
    ~Notify() { signal.notify(); }
  };

  std::filesystem::path path_;
  Locked<Data> data_;
  std::mutex save_mutex_;
  async::ChangeSignal changes_;
};

// A state store read at start-up, with the notice of a damaged file.
template <class Store>
struct LoadedStateFile {
  std::shared_ptr<Store> store;
  std::optional<std::string> notice;
};

}  // namespace trovalen::overlay_store
