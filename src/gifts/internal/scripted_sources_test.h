// In-process stand-ins for the catalogue's two services, for tests that script what the list
// and the picture downloads answer and when.
#pragma once

#include "async/channel.h"
#include "fakes/wait_until.h"
#include "gifts/catalogue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::gifts::internal {

using trovalen::testing::wait_until;

// A list source answering from a script, one answer per call (the last one repeats).
class ScriptedListFetcher final : public GiftListFetcher {
 public:
  explicit ScriptedListFetcher(std::vector<GiftListAnswer> answers) : answers_(std::move(answers)) {}

  // When set, each fetch waits for one item sent here before answering.
  std::optional<async::Channel<int>> gate;

  asio::awaitable<GiftListAnswer> fetch_gift_list(std::optional<std::string> user_name) override {
    std::size_t call = 0;
    {
      std::lock_guard lock(mutex_);
      call = users_.size();
      users_.push_back(user_name);
      times_.push_back(std::chrono::steady_clock::now());
    }
    if (gate) {
      auto wait = gate->receive();
      (void)co_await std::move(wait);
    }
    std::lock_guard lock(mutex_);
    co_return answers_.empty() ? GiftListAnswer(std::optional<std::vector<SeenGift>>())
                               : answers_[std::min(call, answers_.size() - 1)];
  }

  std::vector<std::optional<std::string>> users() const {
    std::lock_guard lock(mutex_);
    return users_;
  }
  std::vector<std::chrono::steady_clock::time_point> times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }
  std::size_t calls() const { return users().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<GiftListAnswer> answers_;
  std::vector<std::optional<std::string>> users_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// A picture source: PNG bytes for every address unless scripted otherwise.
class ScriptedImageFetcher final : public GiftImageFetcher {
 public:
  using Answer = std::expected<FetchedImage, std::string>;

  std::map<std::string, Answer> answers;      // by address
  std::map<std::string, std::string> throws;  // by address: the task fails with this text
  std::optional<async::Channel<int>> gate;    // when set, each fetch waits for one item
  std::function<void(const std::string&)> on_start;

  asio::awaitable<Answer> fetch_gift_image(std::string url) override {
    {
      std::lock_guard lock(mutex_);
      started_.push_back(url);
    }
    if (on_start) on_start(url);
    if (gate) {
      auto wait = gate->receive();
      (void)co_await std::move(wait);
    }
    if (auto it = throws.find(url); it != throws.end()) throw std::runtime_error(it->second);
    if (auto it = answers.find(url); it != answers.end()) co_return it->second;
    co_return FetchedImage{std::string("\x89PNG\r\n\x1a\n-picture", 17), ImageKind::png};
  }

  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> started_;
};

}  // namespace trovalen::gifts::internal
