// A stand-in for TIK360's widget channel in tests: each gift's donations (viewer, instant, count,
// coins) answered as TIK360 does, the donors of a time range summed per viewer, most coins first,
// at most 100. Questions can be made to fail, to yield to other tasks before answering, and are
// recorded.
#pragma once

#include "tik360/widget_channel.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::tik360::scripted {

struct Donation {
  std::string user_id;
  std::int64_t at_ms = 0;
  std::uint64_t count = 0;
  std::uint64_t coins = 0;
  std::string nickname = "";
  std::string unique_id = "";
};

class ScriptedWidgetSource final : public WidgetSource {
 public:
  struct Question {
    std::uint64_t gift_id = 0;
    std::optional<TimeRangeMs> range;
    bool probe = false;
  };
  // The error of a question, or nothing to answer it.
  using Fault = std::function<std::optional<std::string>(const Question& question, std::size_t nth_of_gift)>;

  std::map<std::uint64_t, std::vector<Donation>> gifts;
  // Rows the all-time answer holds besides what the donations give.
  std::map<std::uint64_t, std::vector<WidgetRow>> all_time_extra;
  Fault fault;
  bool yield = false;  // let other tasks run before each answer

  boost::asio::awaitable<WidgetRows> fetch_tik360_history(std::uint64_t gift_id,
                                                          std::optional<TimeRangeMs> range) override {
    const std::size_t nth = note({gift_id, range, false});
    if (yield) co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    std::optional<std::string> failed = fault ? fault({gift_id, range, false}, nth) : std::nullopt;
    done();
    if (failed) co_return std::unexpected(*failed);
    co_return answer(gift_id, range);
  }

  boost::asio::awaitable<std::expected<bool, std::string>> gift_has_rows(std::uint64_t gift_id) override {
    const std::size_t nth = note({gift_id, std::nullopt, true});
    if (yield) co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    std::optional<std::string> failed = fault ? fault({gift_id, std::nullopt, true}, nth) : std::nullopt;
    done();
    if (failed) co_return std::unexpected(*failed);
    co_return !answer(gift_id, std::nullopt).empty();
  }

  std::vector<Question> questions() const {
    const std::lock_guard hold(mutex_);
    return questions_;
  }
  std::size_t most_in_flight() const {
    const std::lock_guard hold(mutex_);
    return most_;
  }

 private:
  std::size_t note(Question question) {
    const std::lock_guard hold(mutex_);
    questions_.push_back(question);
    most_ = std::max(most_, ++in_flight_);
    return per_gift_[question.gift_id]++;
  }
  void done() {
    const std::lock_guard hold(mutex_);
    --in_flight_;
  }

  std::vector<WidgetRow> answer(std::uint64_t gift_id, std::optional<TimeRangeMs> range) const {
    std::map<std::string, WidgetRow> by_viewer;
    if (const auto found = gifts.find(gift_id); found != gifts.end()) {
      for (const Donation& d : found->second) {
        if (range && (d.at_ms < range->first || d.at_ms > range->second)) continue;
        WidgetRow& row = by_viewer[d.user_id];
        row.user_id = d.user_id;
        row.nickname = d.nickname;
        row.unique_id = d.unique_id;
        row.gift_count += d.count;
        row.total_diamonds_donated += d.coins;
      }
    }
    std::vector<WidgetRow> rows;
    for (auto& [id, row] : by_viewer) rows.push_back(std::move(row));
    if (!range) {
      if (const auto extra = all_time_extra.find(gift_id); extra != all_time_extra.end()) {
        rows.insert(rows.end(), extra->second.begin(), extra->second.end());
      }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const WidgetRow& a, const WidgetRow& b) {
      return a.total_diamonds_donated > b.total_diamonds_donated;
    });
    if (rows.size() > 100) rows.resize(100);
    return rows;
  }

  mutable std::mutex mutex_;
  std::vector<Question> questions_;
  std::map<std::uint64_t, std::size_t> per_gift_;
  std::size_t in_flight_ = 0;
  std::size_t most_ = 0;
};

}  // namespace trovalen::tik360::scripted
