// The one handler the adapter registers with the webcast client: binds its context to the client
// whose connection opened first, counts each event, samples raw messages into the message log,
// turns webcast events into live events (with their viewers) and delivers them to the forwarder's
// channel, and hands level-up announcements to the dock.
#pragma once

#include "core/webcast_event.h"
#include "core/zeza_client.h"
#include "gifts/image_urls.h"
#include "live_records/zeza_event.h"
#include "tiktok/handler_context.h"
#include "tiktok/internal/raw_message_log.h"
#include "tiktok/level_ups.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::tiktok {

// The room and its owner, read once per binding from the client's room information.
struct RoomIdentity {
  std::optional<std::string> room_id;  // decimal digits, not "0"
  bool owner_known = false;            // an owner id was found and is above 0
  std::int64_t owner_id = 0;
  friend bool operator==(const RoomIdentity&, const RoomIdentity&) = default;
};

// Reads the "data" object of a room-information document; not JSON gives no room and no owner.
[[nodiscard]] RoomIdentity read_room_identity(std::string_view room_information);

// What one webcast event becomes: none, one or two items (a viewer count is followed by a viewer
// total when that is above 0).
struct ConvertedEvents {
  std::array<ZezaItem, 2> items;
  std::size_t count = 0;
};

// A viewer as the live hands it to every consumer: the nick through sanitize_text cut to
// kNickMaxChars, the avatar kept (trimmed) only when the image address check (`images`) accepts
// it. The conversion and the simulated live clean each viewer once; consumers take it as given.
void clean_live_viewer(ZezaUser& viewer, const gifts::CdnImageUrlCache& images);

// The conversion alone (no context, no delivery): the owner fields decide the fan team; viewers'
// pictures are checked through `images` and each viewer is cleaned (clean_live_viewer); a chat
// line is cut to kChatTextMaxChars, once for every consumer.
[[nodiscard]] ConvertedEvents convert_webcast_event(const castwell::WebcastEvent& event, bool owner_known,
                                                    std::int64_t owner_id, const gifts::CdnImageUrlCache& images);

// The method name under which a message kind goes to the raw message log, when it does.
[[nodiscard]] std::optional<std::string_view> raw_log_method(const castwell::WebcastEvent& event);

// The handler with what it keeps between events, one per application (shared by every run of
// the adapter): its context, the raw message log, the level-up dock handle and the remembered
// picture checks.
class WebcastHandler {
 public:
  // The raw message log writes in the folder `raw_log_folder` gives.
  explicit WebcastHandler(RawMessageLog::FolderSource raw_log_folder);

  // The handler. Returns nothing and never reports an error to the client.
  void on_event(const castwell::ZezaClient& client, const castwell::WebcastEvent& event);

  // Where each run of the adapter publishes the context.
  [[nodiscard]] HandlerContextSlot& slot() { return slot_; }
  [[nodiscard]] const HandlerContextSlot& slot() const { return slot_; }
  // Where level-up notices go (the overlays state fills it).
  [[nodiscard]] LevelUpDockHandle& dock() { return dock_; }

 private:
  HandlerContextSlot slot_;
  RawMessageLog raw_log_;
  LevelUpDockHandle dock_;
  gifts::CdnImageUrlCache images_;
};

// The handler as the webcast client takes it; the client's copy keeps `handler` alive.
[[nodiscard]] castwell::WebcastEventHandler webcast_event_handler(std::shared_ptr<WebcastHandler> handler);

}  // namespace trovalen::tiktok
