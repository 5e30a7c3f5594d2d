#include "overlay_engine/instances.h"

#include "overlay_live/overlays_state.h"
#include "overlay_store/builtin_templates.h"

#include <algorithm>
#include <array>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::LeaderboardMetric;
using overlay_store::LeaderboardView;
using overlay_store::OverlayInstance;
using overlay_store::OverlayKind;

constexpr std::string_view kDemoPrefix = "demo-";
constexpr std::string_view kTemplatePrefix = "m--";
constexpr std::string_view kTemplateSeparator = "--";

struct LeaderboardDemo {
  std::string_view word;
  LeaderboardMetric metric;
  LeaderboardView vue;
  std::optional<LeaderboardMetric> alterner;
};

// The leaderboard has no demonstration of its own name: one per way of showing it.
constexpr std::array<LeaderboardDemo, 7> kLeaderboardDemos{{
    {"lb-diamonds", LeaderboardMetric::diamonds, LeaderboardView::classique, std::nullopt},
    {"lb-likes", LeaderboardMetric::likes, LeaderboardView::classique, std::nullopt},
    {"lb-top-gift", LeaderboardMetric::top_gift, LeaderboardView::classique, std::nullopt},
    {"lb-top-combo", LeaderboardMetric::top_combo, LeaderboardView::classique, std::nullopt},
    {"lb-alt-likes", LeaderboardMetric::likes, LeaderboardView::classique, LeaderboardMetric::diamonds},
    {"lb-coin-diamonds", LeaderboardMetric::diamonds, LeaderboardView::piece, std::nullopt},
    {"lb-coin-top-gift", LeaderboardMetric::top_gift, LeaderboardView::piece, std::nullopt},
}};

// The kind's name with "-" written for "_".
bool is_demo_word_of(std::string_view word, OverlayKind kind) {
  const std::string_view name = overlay_store::enum_name(kind);
  return word.size() == name.size() &&
         std::ranges::equal(word, name, [](char w, char n) { return w == (n == '_' ? '-' : n); });
}

OverlayInstance demo_instance_base(std::string_view page_id, OverlayKind kind) {
  OverlayInstance instance;
  instance.id = std::string(page_id);
  instance.design = 1;
  instance.settings = overlay_store::default_overlay_settings(kind);
  instance.created_ms = 0;
  return instance;
}

// The template ids the gallery accepts: 3 to 22 of a-z, 0-9 and "-", no "-" at either end.
bool valid_template_id(std::string_view id) {
  if (id.size() < 3 || id.size() > 22 || id.front() == '-' || id.back() == '-') return false;
  return std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

std::optional<OverlayInstance> demo_overlay_for_kind(std::string_view page_id) {
  if (!page_id.starts_with(kDemoPrefix) || page_id.size() < 8 || page_id.size() > 21) return std::nullopt;
  const std::string_view word = page_id.substr(kDemoPrefix.size());
  for (std::size_t index = 0; index < overlay_store::kKindCount; ++index) {
    const auto kind = static_cast<OverlayKind>(index);
    if (kind != OverlayKind::leaderboard && is_demo_word_of(word, kind)) return demo_instance_base(page_id, kind);
  }
  for (const LeaderboardDemo& demo : kLeaderboardDemos) {
    if (word != demo.word) continue;
    OverlayInstance instance = demo_instance_base(page_id, OverlayKind::leaderboard);
    overlay_store::LeaderboardSettings settings;  // its defaults are the demonstration's
    settings.metric = demo.metric;
    settings.vue = demo.vue;
    settings.alterner = demo.alterner;
    instance.settings = overlay_store::leaderboard_settings(std::move(settings));
    return instance;
  }
  return std::nullopt;
}

std::optional<OverlayInstance> template_preview_instance(const overlay_live::OverlaysState& state,
                                                         std::string_view page_id) {
  if (page_id.size() <= kTemplatePrefix.size() || !page_id.starts_with(kTemplatePrefix)) return std::nullopt;
  const std::string_view rest = page_id.substr(kTemplatePrefix.size());
  const std::size_t separator = rest.find(kTemplateSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view template_id = rest.substr(0, separator);
  const std::string_view overlay_id = rest.substr(separator + kTemplateSeparator.size());
  if (!valid_template_id(template_id) || overlay_id.empty()) return std::nullopt;
  const auto& templates = overlay_store::builtin_templates();
  const auto look = std::ranges::find(templates, template_id, &overlay_store::StyleTemplate::id);
  if (look == templates.end()) return std::nullopt;
  auto instance = state.stores->instances->find(overlay_id);
  if (!instance || std::ranges::find(look->kinds, instance->kind()) == look->kinds.end()) return std::nullopt;
  state.live.with([&](const overlay_live::LiveData& live) {
    if (auto tried = live.preview_settings.find(overlay_id); tried != live.preview_settings.end()) {
      instance->settings = tried->second;
    }
  });
  instance->id = std::string(page_id);
  instance->style = look->style;
  instance->design = look->design;
  return instance;
}

std::optional<PageInstance> demo_overlay_instance(const overlay_live::OverlaysState& state, std::string_view page_id,
                                                  bool apercu) {
  if (auto stored = state.stores->instances->find(page_id)) return PageInstance{std::move(*stored), true};
  if (!apercu) return std::nullopt;
  auto made = template_preview_instance(state, page_id);
  if (!made) made = demo_overlay_for_kind(page_id);
  if (!made) return std::nullopt;
  return PageInstance{std::move(*made), false};
}

}  // namespace trovalen::overlay_engine
