// The gift animations' start-up: the settings, the effect list cache, TikTok's effect source and
// the archive downloader (or their switched-off forms), the installer, and the commands.
#pragma once

#include "async/change_channel.h"
#include "gift_fx/effect_cache.h"
#include "gift_fx/gift_list.h"
#include "gift_fx/installer.h"
#include "gift_fx/playback.h"
#include "gift_fx/progress.h"
#include "gift_fx/refresher.h"
#include "gift_fx/render_report.h"
#include "gift_fx/settings.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace trovalen {
struct StartupContext;
namespace gifts {
class GiftCatalogue;
}
namespace audio {
class SoundLibrary;
}
}  // namespace trovalen

namespace trovalen::gift_fx {

// The test override of the effect list's and the CDN's clients (a local fake standing for both);
// given, the start-up reaches them even when kept offline.
inline constexpr std::string_view kGiftFxService = "gift_fx";
struct GiftFxSetupOptions {
  EffectHosts hosts;
  net::HttpClientOptions client;
  DownloaderOptions downloads;
  RefresherTimings refresher;
};

// What the gift animations ask of the screens.
struct ScreenLink {
  std::function<bool(const std::string& screen_id)> exists;
  std::function<void(const std::optional<std::string>& screen_id)> chosen;
};

// What the gift animations share with the features that use them.
struct GiftFxState {
  std::filesystem::path fx_dir;
  std::shared_ptr<FxSettingsStore> settings;
  std::shared_ptr<EffectCache> cache;
  std::shared_ptr<EffectInstaller> installer;
  std::function<std::vector<FxGift>()> list_gifts;                    // the catalogue's gifts
  std::shared_ptr<ProgressReporter> progress;                         // pushes gift_fx_progress
  std::shared_ptr<GiftFxPlayer> player;                               // the live's step, the queue and the plays
  std::shared_ptr<FxDiagSlot> diag = std::make_shared<FxDiagSlot>();  // the page's last render report
  std::shared_ptr<EffectRefresher> refresher;                         // the list refresh, installs ahead, clean-up
  async::ChangeSignal settings_changed;                               // moves after every saved change
  ScreenLink screens;

  // The installation's progress now.
  [[nodiscard]] FxProgress progress_snapshot() const;
};

struct GiftFxDeps {
  std::shared_ptr<gifts::GiftCatalogue> gifts;
  std::shared_ptr<audio::SoundLibrary> sounds;
  // Whether an enabled screen item plays this gift's animation itself (the live then leaves it).
  std::function<bool(std::uint64_t gift_id)> screen_plays_gift;
  // The screens: whether a screen exists, and where the choice of the animation screen is also
  // recorded once saved; none: no screen can be chosen.
  ScreenLink screens;
};

std::shared_ptr<GiftFxState> setup_gift_fx(StartupContext& ctx, GiftFxDeps deps);

}  // namespace trovalen::gift_fx
