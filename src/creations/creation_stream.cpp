#include "creations/creation_stream.h"

#include "async/cancellation_token.h"
#include "async/spawn_blocking.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "creations/grid_cases.h"
#include "creations/image_names.h"
#include "creations/images.h"
#include "engine/rules_engine.h"
#include "overlay/page_feed.h"
#include "overlay/pages.h"
#include "presets/scene_store.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <variant>

namespace trovalen::creations {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using overlay::StreamEvent;

constexpr std::string_view kGiftPrefix = "gift:";

void collect_references(const bj::value& value, std::vector<std::string>& out, std::set<std::string>& seen) {
  auto add = [&](std::string reference) {
    if (seen.insert(reference).second) out.push_back(std::move(reference));
  };
  if (const bj::string* text = value.if_string()) {
    if (is_creation_image_name(*text) || is_library_image_name(*text)) add(std::string(*text));
    return;
  }
  if (const bj::array* array = value.if_array()) {
    for (const bj::value& item : *array) collect_references(item, out, seen);
    return;
  }
  const bj::object* object = value.if_object();
  if (!object) return;
  std::vector<const bj::key_value_pair*> members;
  members.reserve(object->size());
  for (const bj::key_value_pair& member : *object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
  for (const bj::key_value_pair* member : members) {
    if (member->key() == "gift_id") {
      const bj::value& id = member->value();
      if (id.is_uint64() && id.get_uint64() > 0) add(fmt::format("{}{}", kGiftPrefix, id.get_uint64()));
      if (id.is_int64() && id.get_int64() > 0) add(fmt::format("{}{}", kGiftPrefix, id.get_int64()));
      continue;
    }
    collect_references(member->value(), out, seen);
  }
}

const Creation* find_in(const CreationList& list, std::string_view key) {
  for (const Creation& creation : list) {
    if (creation.key == key) return &creation;
  }
  return nullptr;
}

const presets::Preset* scene_of(const presets::PresetsFile* scenes, std::string_view id) {
  if (!scenes || id.empty()) return nullptr;
  for (const presets::Preset& preset : scenes->presets) {
    if (preset.id == id) return &preset;
  }
  return nullptr;
}

bool rule_fires(const presets::Rule& rule, const ZezaEvent& event) {
  return rule.enabled && !rule.unread && engine::trigger_matches(rule.trigger, event);
}

std::string picture_json(std::string_view content_type, std::string_view bytes, std::string_view url) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("data").string(fmt::format("data:{};base64,{}", content_type, encode_base64(bytes)));
  out.field("url", url);
  out.end_object();
  return text;
}

// A picture too large to carry: the page loads it from `url`. Pages that know only data URLs
// ignore such an event, as they ignored the picture before.
StreamEvent picture_address_event(std::string_view url) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.field("url", url);
  out.end_object();
  return StreamEvent{"picture", std::move(text)};
}

std::optional<StreamEvent> picture_event(std::string_view content_type, std::string_view bytes, std::string_view url) {
  if (!content_type.starts_with("image/") || bytes.empty()) return std::nullopt;
  if (bytes.size() > kMaxStreamPictureBytes) return picture_address_event(url);
  return StreamEvent{"picture", picture_json(content_type, bytes, url)};
}

// The gift id of "gift:<decimal>" (one leading "+" allowed); none for any other text.
std::optional<std::uint64_t> gift_reference_id(std::string_view reference) {
  if (!reference.starts_with(kGiftPrefix)) return std::nullopt;
  std::string_view digits = reference.substr(kGiftPrefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (id > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

// A gift picture from the catalogue is sent only as a bounded data URL of a raster picture.
bool usable_gift_data_url(std::string_view url) {
  if (url.size() > kMaxStreamPictureBytes) return false;
  for (std::string_view head :
       {"data:image/png;base64,", "data:image/webp;base64,", "data:image/jpeg;base64,", "data:image/gif;base64,"}) {
    if (url.starts_with(head)) {
      const std::string_view payload = url.substr(head.size());
      return !payload.empty() && decode_base64(payload).has_value();
    }
  }
  return false;
}

// The scenes as the streams read them: one copy per revision of the scene store, shared.
class SceneCopies {
 public:
  explicit SceneCopies(std::shared_ptr<const presets::SceneStore> scenes) : scenes_(std::move(scenes)) {}

  [[nodiscard]] bool present() const { return scenes_ != nullptr; }
  [[nodiscard]] const presets::SceneStore* store() const { return scenes_.get(); }

  [[nodiscard]] std::shared_ptr<const presets::PresetsFile> current() {
    if (!scenes_) return nullptr;
    const std::uint64_t version = scenes_->revision().version();
    std::lock_guard lock(mutex_);
    if (!copy_ || version != version_) {
      copy_ = std::make_shared<const presets::PresetsFile>(scenes_->presets_snapshot());
      version_ = version;
    }
    return copy_;
  }

 private:
  std::shared_ptr<const presets::SceneStore> scenes_;
  std::mutex mutex_;
  std::uint64_t version_ = 0;
  std::shared_ptr<const presets::PresetsFile> copy_;
};

struct StreamShared {
  explicit StreamShared(CreationStreamSources given) : sources(std::move(given)), scenes(sources.scenes) {}
  CreationStreamSources sources;
  SceneCopies scenes;
};

// The hits of one creation's pages: each live event that lights some of its elements.
class CreationHits final : public overlay::FeedEvents {
 public:
  CreationHits(std::shared_ptr<StreamShared> shared, std::string key)
      : shared_(std::move(shared)), key_(std::move(key)), zeza_(shared_->sources.store->subscribe_zeza()) {}

  asio::awaitable<std::optional<StreamEvent>> next() override {
    for (;;) {
      async::Received<SharedZezaEvent> received = co_await zeza_.receiver.receive();
      if (!received.item) co_return std::nullopt;  // the live's feed closed: no more hits
      const ZezaEvent& event = **received.item;
      const std::shared_ptr<const CreationList> list = shared_->sources.store->snapshot();
      const Creation* creation = find_in(*list, key_);
      if (!creation) continue;
      const std::shared_ptr<const presets::PresetsFile> scenes = shared_->scenes.current();
      std::vector<HitTarget> targets = creation_hits(*creation, event, scenes.get());
      if (!targets.empty()) co_return StreamEvent{"hit", creation_hit_json(targets, event), false};
    }
  }

 private:
  std::shared_ptr<StreamShared> shared_;
  std::string key_;
  CreationsStore::ZezaSubscription zeza_;
};

// The turns of one creation's pages: the page JSON, followed by the pictures it names that the
// pages do not have yet. A still preview gets neither pictures nor hits.
class CreationFeedSource final : public overlay::FeedSource {
 public:
  CreationFeedSource(std::shared_ptr<StreamShared> shared, const overlay::FeedKey& key)
      : shared_(std::move(shared)), key_(key.key), still_(key.mode == overlay::PreviewMode::frozen) {}

  asio::awaitable<std::optional<overlay::FeedPicture>> next_picture(asio::any_io_executor blocking) override {
    co_return co_await async::spawn_blocking(std::move(blocking), [this] { return picture(); });
  }

  [[nodiscard]] bool greets() const override { return !still_; }

  asio::awaitable<std::vector<StreamEvent>> greeting(asio::any_io_executor blocking) override {
    co_return co_await async::spawn_blocking(std::move(blocking), [this] { return resolved(pictures_); });
  }

  std::unique_ptr<overlay::FeedEvents> events(const overlay::ServerServices&) override {
    if (still_) return nullptr;
    return std::make_unique<CreationHits>(shared_, key_);
  }

 private:
  std::optional<overlay::FeedPicture> picture() {
    const std::shared_ptr<const CreationList> list = shared_->sources.store->snapshot();
    const Creation* creation = find_in(*list, key_);
    if (!creation) return std::nullopt;
    const std::shared_ptr<const presets::PresetsFile> scenes = shared_->scenes.current();
    std::string page = creation_stream_page_json(*creation, scenes.get(), shared_->sources.board_lookups);
    if (page == last_json_) return overlay::FeedPicture{.unchanged = true};
    overlay::FeedPicture shown{.json = page};
    if (!still_) {
      std::vector<std::string> added;
      for (std::string& reference : picture_references(page)) {
        if (seen_.insert(reference).second) added.push_back(std::move(reference));
      }
      shown.events = resolved(added);
      pictures_.insert(pictures_.end(), added.begin(), added.end());
    }
    last_json_ = std::move(page);
    return shown;
  }

  std::vector<StreamEvent> resolved(const std::vector<std::string>& references) const {
    std::vector<StreamEvent> events;
    for (const std::string& reference : references) {
      if (auto event = resolve_picture(shared_->sources, key_, reference)) events.push_back(std::move(*event));
    }
    return events;
  }

  std::shared_ptr<StreamShared> shared_;
  std::string key_;
  bool still_;
  std::optional<std::string> last_json_;
  std::set<std::string, std::less<>> seen_;
  std::vector<std::string> pictures_;  // every picture the pages were sent, in order
};

}  // namespace

std::string creation_stream_page_json(const Creation& creation, const presets::PresetsFile* scenes,
                                      const board_view::BoardLookups& lookups) {
  std::set<std::string_view> grid_scenes;
  for (const Element& element : creation.elements) {
    const auto* grid = std::get_if<GridKind>(&element.kind.value);
    if (grid && !grid->scene.empty()) grid_scenes.insert(grid->scene);
  }
  // Each scene's rows once, however many grids show it; the members in scene id order.
  boost::json::object grids;
  for (std::string_view scene : grid_scenes) {
    std::optional<std::vector<GridCaseRow>> rows;
    if (scenes) rows = grid_case_rows(*scenes, scene, lookups);
    grids[scene] = rows ? grid_case_rows_json(*rows) : boost::json::value(nullptr);
  }
  std::string text = write_creation_compact(creation);
  text.pop_back();  // the record's closing brace
  text += R"(,"grids":)";
  text += boost::json::serialize(grids);
  text += '}';
  return text;
}

std::vector<std::string> picture_references(std::string_view page_json) {
  std::vector<std::string> out;
  auto parsed = json::parse_strict(page_json);
  if (!parsed) return out;
  std::set<std::string> seen;
  collect_references(*parsed, out, seen);
  return out;
}

std::vector<HitTarget> creation_hits(const Creation& creation, const ZezaEvent& event,
                                     const presets::PresetsFile* scenes) {
  std::vector<HitTarget> targets;
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  for (const Element& element : creation.elements) {
    if (!element.visible) continue;
    if (const auto* kind = std::get_if<GiftKind>(&element.kind.value)) {
      if (kind->react && gift && gift->gift_id == kind->gift_id) targets.push_back({element.id, std::nullopt});
    } else if (const auto* kind = std::get_if<CaseKind>(&element.kind.value)) {
      if (!kind->react) continue;
      // A case's gift lights it; another gift may still fire its linked rule.
      if (kind->gift_id && gift && gift->gift_id == *kind->gift_id) {
        targets.push_back({element.id, std::nullopt});
        continue;
      }
      if (kind->link.scene.empty() && kind->link.rule.empty()) continue;
      const presets::Preset* scene = scene_of(scenes, kind->link.scene);
      if (!scene) continue;
      const bool fires = std::any_of(scene->rules.begin(), scene->rules.end(), [&](const presets::Rule& rule) {
        return rule.id == kind->link.rule && rule_fires(rule, event);
      });
      if (fires) targets.push_back({element.id, std::nullopt});
    } else if (const auto* kind = std::get_if<GridKind>(&element.kind.value)) {
      if (!kind->react || kind->scene.empty()) continue;
      const presets::Preset* scene = scene_of(scenes, kind->scene);
      if (!scene) continue;
      for (const presets::Rule& rule : scene->rules) {
        if (rule_fires(rule, event)) targets.push_back({element.id, rule.id});
      }
    }
  }
  return targets;
}

std::string creation_hit_json(const std::vector<HitTarget>& targets, const ZezaEvent& event) {
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("targets").begin_array();
  for (const HitTarget& target : targets) {
    out.begin_object();
    out.field("el", target.el);
    out.omitted_unless("rule", target.rule);
    out.end_object();
  }
  out.end_array();
  out.field("going", gift != nullptr && gift->streakable && !gift->streak_finished);
  out.end_object();
  return text;
}

std::optional<StreamEvent> resolve_picture(const CreationStreamSources& sources, std::string_view key,
                                           std::string_view reference) {
  if (std::optional<std::uint64_t> id = gift_reference_id(reference)) {
    if (!sources.gift_image) return std::nullopt;
    std::optional<std::string> data_url = sources.gift_image(*id);
    if (!data_url || !usable_gift_data_url(*data_url)) return std::nullopt;
    std::string text;
    json::Writer out(text, json::Writer::Form::compact);
    out.begin_object();
    out.field("data", *data_url);
    out.field("url", fmt::format("/o/gift/{}", *id));
    out.end_object();
    return StreamEvent{"picture", std::move(text)};
  }
  if (is_library_image_name(reference)) {
    if (!sources.shared) return std::nullopt;
    std::optional<PictureBytes> picture = sources.shared->library_image(reference);
    if (!picture) return std::nullopt;
    return picture_event(picture->content_type, picture->bytes, fmt::format("/o/bib/{}", reference));
  }
  if (!is_creation_image_name(reference)) return std::nullopt;
  const std::string url = fmt::format("/o/creation-image/{}/{}", key, reference);
  if (!sources.store) {
    // A shared creation's page: its pictures are the share server's.
    if (!sources.shared) return std::nullopt;
    std::optional<PictureBytes> picture = sources.shared->shared_creation_image(key, reference);
    if (!picture) return std::nullopt;
    return picture_event(picture->content_type, picture->bytes, url);
  }
  std::optional<CreationImage> image = read_creation_image(*sources.store, key, reference);
  if (!image || !image->content_type.starts_with("image/")) return std::nullopt;
  // A picture too large to carry is not read: its size says enough.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(image->path, error);
  if (error || size == 0) return std::nullopt;
  if (size > kMaxStreamPictureBytes) return picture_address_event(url);
  auto bytes = files::read_file_prefix(image->path, kMaxStreamPictureBytes + 1);
  if (!bytes) return std::nullopt;
  return picture_event(image->content_type, *bytes, url);
}

overlay::RouteHandler creation_stream_handler(CreationStreamSources sources) {
  const bool stored = sources.store != nullptr;
  auto shared = std::make_shared<StreamShared>(std::move(sources));
  overlay::PageFeedSpec feed;
  feed.event = "creation";
  if (stored) {
    feed.signals = [shared](const overlay::FeedKey&) {
      std::vector<async::ChangeSignal> signals{shared->sources.store->changed()};
      if (shared->scenes.present()) signals.push_back(shared->scenes.store()->revision());
      return signals;
    };
    feed.source = [shared](const overlay::FeedKey& key) { return std::make_shared<CreationFeedSource>(shared, key); };
  }
  feed.pacing.recompute = shared->sources.refresh;
  feed.gone_delay = overlay::GoneDelay::never;
  feed.still = overlay::StillPreview::follows;
  // A preview shows the page as the real one does: both follow one feed.
  auto key_of = [stored](const overlay::RouteCall& call) -> std::expected<overlay::FeedKey, overlay::Response> {
    if (!stored) return std::unexpected(overlay::not_found_text("Introuvable."));
    const overlay::PreviewMode mode =
        overlay::preview_flags(call.query).fige ? overlay::PreviewMode::frozen : overlay::PreviewMode::none;
    return overlay::FeedKey{std::string(call.page_key), mode};
  };
  return overlay::page_feed_stream(std::move(feed), std::move(key_of));
}

}  // namespace trovalen::creations
