// The ZEZA Fest's one store: the overlays and counters of livefest.json, what lives only in
// memory (the points of the live in progress, the balls' victories being shown, the new-record
// announcement, the record holder of each fest gift), the processing of each finished gift, the
// snapshot the interface receives, the page data of the fest overlays, and the file's saves.
//
// Locks: `save_lock` (held by whoever writes livefest.json) before the data lock; the file's text
// is made under the data lock and written outside it, so a gift never waits for the disk.
#pragma once

#include "async/change_channel.h"
#include "base/clock.h"
#include "livefest/fest_records.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::livefest {

// A gift's name and price in diamonds from the gift catalogue; none when it does not know it.
using GiftInfo = std::function<std::optional<std::pair<std::string, std::uint32_t>>(std::uint64_t gift_id)>;
// A uniformly random 64-bit number (the draws of the balls and of their prizes).
using RandomU64 = std::function<std::uint64_t()>;

// A ball's winner, shown until `until_ms`.
struct BallWin {
  std::string nick;
  std::optional<std::string> avatar;
  std::optional<std::string> lot;
  std::uint64_t until_ms = 0;
  friend bool operator==(const BallWin&, const BallWin&) = default;
};

// The announcement of a fest gift's new record holder.
struct RecordBanner {
  std::uint64_t gift_id = 0;
  std::uint64_t until_ms = 0;
};

// Everything under the data lock.
struct FestData {
  std::vector<FestOverlay> overlays;
  Counts counts;
  std::unordered_map<std::string, BallWin> wins;  // by overlay key
  std::optional<RecordBanner> record_banner;
  // Each fest gift's record holder (a user id of its `senders` map): a viewer who only equals the
  // holder's count does not take the record.
  std::unordered_map<std::uint64_t, std::string> holders;
  std::uint64_t zeza = 0;  // points since the live in progress began
  bool dirty = false;      // the file lacks a change
};

// What the interface receives.
struct FestSnapshot {
  std::vector<FestOverlay> overlays;
  std::uint64_t total = 0;
  std::uint64_t today = 0;
  std::uint64_t zeza = 0;
  std::vector<Supporter> supporters;  // the 50 with the most points, then by nick
};

// {"overlays", "total", "today", "zeza", "rank": null, "supporters"}.
[[nodiscard]] boost::json::value snapshot_json(const FestSnapshot& snapshot);

struct FestOptions {
  std::filesystem::path path;  // livefest.json
  GiftInfo gift_info;          // empty: the table's names and prices
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<const DayClock> day_clock;
  RandomU64 random;  // empty: the system's generator
  // In place of jsonfile::save_json_file, for tests that stage a slow or failing disk.
  std::function<std::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)> save_for_testing;
};

class ZezaFest {
 public:
  ZezaFest(FestOptions options, FestFile file);
  ZezaFest(const ZezaFest&) = delete;
  ZezaFest& operator=(const ZezaFest&) = delete;

  // Every change: the overlay pages and the interface's events follow it.
  async::ChangeSignal changed;
  // A change that livefest.json lacks: the writer follows it.
  async::ChangeSignal marked;

  // One finished gift of a viewer (nick cleaned, picture checked): the points (the fest gifts
  // count double), the day, the supporters, the fest gift's senders, record holder and last donor,
  // and the POP balls it fills, which burst at their threshold with a winner drawn by weight.
  void record_gift(const FestViewer& viewer, std::uint64_t gift_id, std::uint32_t count, std::uint32_t diamonds);
  // A new live begins: its points start again from 0.
  void reset_zeza();

  [[nodiscard]] FestSnapshot snapshot() const;

  // Writes livefest.json when something changed since the last write; a failure is logged and
  // the change written by the next call. Blocking.
  void save_if_changed();

  // Changes the overlay list and writes the file before the change takes effect: `change` gets
  // the list and gives the new one (or a French error: nothing changes); the file is written
  // with it; only once written is the list replaced, and `after` run on the data, under the data
  // lock. A failed write changes nothing and fails with "ZEZA Fest non enregistré : " and its
  // cause. Announces the change. Blocking.
  using OverlayChange =
      std::function<std::expected<std::vector<FestOverlay>, std::string>(const std::vector<FestOverlay>& overlays)>;
  [[nodiscard]] std::expected<void, std::string> change_overlays(const OverlayChange& change,
                                                                 const std::function<void(FestData&)>& after = {});

  // Runs `f` on the data under the data lock (short sections only).
  template <class F>
  decltype(auto) with_data(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(data_);
  }
  template <class F>
  decltype(auto) with_data(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(data_);
  }

  // The page data of the overlay `key` ("fest" event, compact JSON), with sample data in a
  // preview; none when the overlay does not exist (a test key has its demo overlay in a preview).
  [[nodiscard]] std::optional<std::string> page_picture(std::string_view key, bool preview) const;

  [[nodiscard]] const std::filesystem::path& path() const { return options_.path; }
  [[nodiscard]] const Clock& clock() const { return *options_.clock; }
  [[nodiscard]] std::uint64_t random() const;

 private:
  [[nodiscard]] std::expected<void, std::error_code> write_file(std::string_view text) const;

 public:
  // The lock every write of livefest.json holds.
  std::mutex save_lock;

 private:
  FestOptions options_;
  mutable std::mutex mutex_;
  FestData data_;
  std::size_t last_text_size_ = 0;  // under mutex_
};

// The store over `data_folder`/livefest.json: read by the stores' contract (a damaged file set
// aside, its backup taken back and written back), avatars that are not platform pictures
// dropped, the first 40 overlays normalised with their keys made unique. The notice is for the
// start-up warnings.
struct LoadedFest {
  std::shared_ptr<ZezaFest> fest;
  std::optional<std::string> warning;
};
[[nodiscard]] LoadedFest load_livefest(const std::filesystem::path& data_folder, FestOptions options);

}  // namespace trovalen::livefest
