#include "net/network_stop.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace trovalen::net {
namespace {

struct Registry {
  // Held while an abandon runs, so that a piece of work is never forgotten (and what its
  // callback reaches destroyed) in the middle of it.
  std::mutex mutex;
  std::uint64_t next_id = 1;
  struct Entry {
    std::string what;
    std::function<void()> abandon;
  };
  std::map<std::uint64_t, Entry> entries;  // ids grow: the map keeps the order of starts
};

Registry& registry() {
  // Never destroyed: the threads of abandoned look-ups may end while the process's statics go.
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace

NetworkWork::NetworkWork(std::string what, std::function<void()> abandon) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.entries.emplace(id_, Registry::Entry{std::move(what), std::move(abandon)});
}

NetworkWork::NetworkWork(NetworkWork&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

NetworkWork& NetworkWork::operator=(NetworkWork&& other) noexcept {
  if (this != &other) {
    reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

NetworkWork::~NetworkWork() { reset(); }

void NetworkWork::reset() {
  if (id_ == 0) return;
  std::function<void()> dropped;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.entries.find(id_); it != r.entries.end()) {
      dropped = std::move(it->second.abandon);
      r.entries.erase(it);
    }
  }
  id_ = 0;
}

std::vector<std::string> abandon_network_work() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> abandoned;
  for (auto& [id, entry] : r.entries) {
    if (!entry.abandon) continue;  // already abandoned by an earlier call, still ending
    std::function<void()> abandon = std::exchange(entry.abandon, {});
    abandon();
    if (std::find(abandoned.begin(), abandoned.end(), entry.what) == abandoned.end()) abandoned.push_back(entry.what);
  }
  return abandoned;
}

std::string abandoned_network_line(const std::vector<std::string>& abandoned) {
  if (abandoned.empty()) return {};
  std::string line = "fermeture : abandonné sans attendre le réseau : ";
  for (std::size_t i = 0; i < abandoned.size(); ++i) {
    if (i > 0) line += ", ";
    line += abandoned[i];
  }
  return line;
}

}  // namespace trovalen::net
