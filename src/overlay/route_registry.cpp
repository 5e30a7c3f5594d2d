#include "overlay/route_registry.h"

#include <fmt/format.h>

#include <stdexcept>

namespace trovalen::overlay {

std::shared_ptr<ActiveStream> ServerServices::open_stream() const {
  auto slot = streams->take_slot();
  if (!slot) return nullptr;
  return std::make_shared<ActiveStream>(std::move(*slot), streams->stream_token(), timings.queue_capacity);
}

void OpenPageRegistry::add(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    ++counts_[key];
  }
  changed_.notify();
}

void OpenPageRegistry::remove(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(key);
    if (it == counts_.end()) return;
    if (--it->second == 0) counts_.erase(it);
  }
  changed_.notify();
}

std::size_t OpenPageRegistry::count(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::pair<std::string, std::size_t>> OpenPageRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return {counts_.begin(), counts_.end()};
}

void RouteRegistry::check_open(std::string_view what) const {
  if (frozen_) throw std::logic_error(fmt::format("overlay {} registered after the server started", what));
}

void RouteRegistry::add(RouteId id, RouteHandler handler) {
  check_open("route");
  if (!handler) throw std::logic_error("overlay route registered without a handler");
  if (!routes_.emplace(id, std::move(handler)).second) {
    throw std::logic_error(fmt::format("overlay route {} registered twice", static_cast<int>(id)));
  }
}

void RouteRegistry::add_page_kind(PageKind kind, PageKindHandlers handlers) {
  check_open("page kind");
  if (!page_kinds_.emplace(kind, std::move(handlers)).second) {
    throw std::logic_error(fmt::format("overlay page kind {} registered twice", static_cast<int>(kind)));
  }
}

void RouteRegistry::set_engine(std::shared_ptr<OverlayEngine> engine) {
  check_open("engine");
  if (engine_) throw std::logic_error("overlay engine registered twice");
  engine_ = std::move(engine);
}

void RouteRegistry::freeze() { frozen_ = true; }

const RouteHandler* RouteRegistry::find(RouteId id) const {
  auto it = routes_.find(id);
  return it == routes_.end() ? nullptr : &it->second;
}

const PageKindHandlers* RouteRegistry::find_page_kind(PageKind kind) const {
  auto it = page_kinds_.find(kind);
  return it == page_kinds_.end() ? nullptr : &it->second;
}

}  // namespace trovalen::overlay
