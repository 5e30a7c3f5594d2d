// For the client's tests: a handler that records every event it is given (kind, the client's state
// at that moment and a short detail) and lets a test wait for events from another thread.
#pragma once

#include "core/webcast_event.h"
#include "core/zeza_client.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace castwell::testing {

class EventLog {
 public:
  struct Entry {
    WebcastEventKind kind = WebcastEventKind::Connected;
    ClientState state = ClientState::Disconnected;
    std::string detail;  // chat text, unknown method name, like count, message count of a response
  };

  // A handler that records into this log, tagging each entry with `tag` when given.
  WebcastEventHandler handler(std::string tag = {}) {
    return [this, tag](const ZezaClient& client, const WebcastEvent& event) {
      Entry entry;
      entry.kind = event.kind();
      entry.state = client.state();
      if (const auto* chat = event.get_if<WebcastEvent::Chat>()) {
        entry.detail = chat->message.text;
      } else if (const auto* unknown = event.get_if<WebcastEvent::UnknownMethod>()) {
        entry.detail = unknown->method;
      } else if (const auto* like = event.get_if<WebcastEvent::Like>()) {
        entry.detail = std::to_string(like->message.count);
      } else if (const auto* response = event.get_if<WebcastEvent::Response>()) {
        entry.detail = std::to_string(response->response.messages.size());
      }
      if (!tag.empty()) {
        entry.detail = tag + ":" + entry.detail;
      }
      {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
      }
      changed_.notify_all();
    };
  }

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  std::vector<WebcastEventKind> kinds() const {
    std::vector<WebcastEventKind> out;
    for (const auto& entry : entries()) {
      out.push_back(entry.kind);
    }
    return out;
  }

  std::size_t count(WebcastEventKind kind) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(entries_, [kind](const Entry& entry) { return entry.kind == kind; }));
  }

  // Waits until `count` events of `kind` were recorded; false on time-out.
  bool wait_for(WebcastEventKind kind, std::size_t count = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(
                 std::ranges::count_if(entries_, [kind](const Entry& entry) { return entry.kind == kind; })) >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Entry> entries_;
};

}  // namespace castwell::testing
