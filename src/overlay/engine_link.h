// What the overlay server needs of the overlay engine: find the instance a page shows, compute
// its snapshot, and learn when the overlay state or the live statistics changed. The engine
// implements it; until it is built in, the server has none and instance pages are blank.
#pragma once

#include "async/change_channel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay {

// How a page shows its instance: on air, as a live preview, or as a still preview.
enum class PreviewMode : std::uint8_t { none, preview, frozen };

// The instance behind a page id.
struct InstancePage {
  std::string id;
  std::string kind;  // the snake_case overlay kind ("alerts", "chat", ...)
  std::uint8_t design = 1;
};

// One engine run: gone (no instance has this id any more) or the snapshot's compact JSON, with
// the Unix time in ms at which the engine wants to run again even without a change.
struct EngineOutput {
  bool gone = false;
  std::string snapshot_json;
  std::optional<std::uint64_t> next_wake_ms;
};

class OverlayEngine {
 public:
  virtual ~OverlayEngine() = default;
  // The stored instance with this id, or with `apercu` a preview or demonstration instance.
  virtual std::optional<InstancePage> find_instance(std::string_view page_id, bool apercu) = 0;
  // Computes the snapshot; blocking work, run on the blocking pool. May throw.
  virtual EngineOutput run(const std::string& instance_id, PreviewMode mode) = 0;
  // Raised when the overlay state, or the live statistics, changed.
  virtual async::ChangeSignal overlay_changes() = 0;
  virtual async::ChangeSignal stats_changes() = 0;
  // The overlay state's clock, Unix ms.
  virtual std::uint64_t now_ms() = 0;
};

}  // namespace trovalen::overlay
