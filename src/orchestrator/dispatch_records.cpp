#include "orchestrator/dispatch_records.h"

#include "base/clock.h"
#include "base/json_mapping.h"
#include "platform/random.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <random>
#include <span>
#include <thread>
#include <utility>

namespace trovalen::orchestrator {

std::string_view dispatch_status_log_name(DispatchStatus status) noexcept {
  switch (status) {
    case DispatchStatus::Applied: return "Applied";
    case DispatchStatus::Queued: return "Queued";
    case DispatchStatus::Rejected: return "Rejected";
    case DispatchStatus::Unsupported: return "Unsupported";
    case DispatchStatus::NotReady: break;
  }
  return "NotReady";
}

boost::json::value outcome_json(const DispatchOutcome& outcome) {
  return dispatch_report_json(DispatchReport{outcome.ok, outcome.dispatch_id, outcome.status, outcome.message});
}

DispatchReport build_dispatch_report(const DispatchOutcome& outcome, std::string game, std::string action) {
  DispatchReport report;
  report.ok = outcome.ok;
  report.dispatch_id = outcome.dispatch_id;
  report.status = outcome.status;
  report.message = outcome.message;
  report.game = std::move(game);
  report.action = std::move(action);
  return report;
}

namespace {
// The last dispatch as the pages show it: its status in words, its message and its time.
struct LastDispatchForm {
  std::string status;
  std::string message;
  std::uint64_t at = 0;
};
BOOST_DESCRIBE_STRUCT(LastDispatchForm, (), (status, message, at))
}  // namespace

boost::json::value last_dispatch_json(const std::optional<LastDispatch>& entry) {
  if (!entry) return nullptr;
  return json::to_json(LastDispatchForm{std::string(dispatch_status_text(entry->status)), entry->message, entry->at});
}

LastDispatches::LastDispatches(std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

void record_last_dispatch(LastDispatches& table, const std::string& game, const DispatchOutcome& outcome) {
  LastDispatch entry{outcome.status, outcome.message, table.clock_->now_ms() / 1000};
  std::lock_guard lock(table.mutex_);
  table.entries_.insert_or_assign(game, std::move(entry));
}

std::optional<LastDispatch> LastDispatches::find(const std::string& game) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(game);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, LastDispatch> LastDispatches::snapshot() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::string new_dispatch_id() {
  boost::uuids::uuid id{};
  if (!platform::fill_random_bytes(std::as_writable_bytes(std::span(id.data, id.size())))) {
    // Without the system's generator an id only has to be unique, not secret: a generator
    // seeded from the time and the thread keeps ids apart.
    thread_local std::mt19937_64 fallback(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        std::hash<std::thread::id>{}(std::this_thread::get_id()));
    for (std::size_t i = 0; i < id.size(); i += 8) {
      std::uint64_t bits = fallback();
      for (std::size_t k = 0; k < 8; ++k) id.data[i + k] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
  }
  id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0F) | 0x40);  // version 4
  id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return boost::uuids::to_string(id);
}

bool tied_to_live(const DispatchJob& job) noexcept {
  return job.context.source != kJobSourceTest && job.context.source != kJobSourceManual;
}

}  // namespace trovalen::orchestrator
