#include "overlay_live/launcher.h"

#include "base/text.h"
#include "gifts/image_urls.h"

namespace trovalen::overlay_live {
namespace {

constexpr std::size_t kLauncherNameMaxChars = 64;
constexpr std::size_t kHandleMaxBytes = 64;

}  // namespace

Launcher launcher_from_job(const DispatchJob& job) {
  const auto& context = job.context;
  const bool by_streamer = context.source == kJobSourceTest || context.source == kJobSourceManual;
  Launcher launcher{sanitize_text(context.nick, kLauncherNameMaxChars), std::nullopt, std::nullopt};
  if (trim_white_space(launcher.name).empty()) {
    launcher.name = by_streamer ? kStreamerLauncherName : kViewerLauncherName;
    return launcher;
  }
  if (!by_streamer && context.handle) {
    const auto handle = trim_white_space(*context.handle);
    if (!handle.empty() && handle.size() <= kHandleMaxBytes) launcher.handle = std::string(handle);
  }
  if (context.avatar) launcher.avatar = gifts::tiktok_cdn_image_url(*context.avatar);
  return launcher;
}

}  // namespace trovalen::overlay_live
