#include "overlay_live/launcher.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::overlay_live {
namespace {

const std::string kLaAvatar = "https://p16-sign.tiktokcdn.com/avatar/lou.webp";

DispatchJob la_job(std::string source, std::string nick, std::optional<std::string> avatar = std::nullopt,
                   std::optional<std::string> handle = std::nullopt) {
  DispatchJob job;
  job.context.source = std::move(source);
  job.context.nick = std::move(nick);
  job.context.avatar = std::move(avatar);
  job.context.handle = std::move(handle);
  return job;
}

TEST(LauncherFromJob, NamesAvatarsAndHandlesBySource) {
  struct Case {
    const char* name;
    DispatchJob job;
    Launcher launcher;
  };
  const std::string h64(64, 'h');
  const Case cases[] = {
      {"a test without a nick is the streamer", la_job("test", "", kLaAvatar, "lou"), {"Le streamer", {}, {}}},
      {"a manual run without a nick is the streamer", la_job("manual", "  "), {"Le streamer", {}, {}}},
      {"a live event whose nick is only control characters and spaces",
       la_job("gift", "\x01 \x7F\t ", kLaAvatar, "lou"),
       {"Un viewer", {}, {}}},
      {"a manual run with a nick keeps it and its avatar, never a handle",
       la_job("manual", "Lou", kLaAvatar, "lou"),
       {"Lou", kLaAvatar, {}}},
      {"a live viewer with everything", la_job("gift", " Lou ", kLaAvatar, "  lou_92 "), {"Lou", kLaAvatar, "lou_92"}},
      {"a handle of 64 bytes is kept", la_job("follow", "Lou", {}, " " + h64 + " "), {"Lou", {}, h64}},
      {"a handle of 65 bytes is dropped", la_job("follow", "Lou", {}, h64 + "h"), {"Lou", {}, {}}},
      {"an empty handle is dropped", la_job("follow", "Lou", {}, "   "), {"Lou", {}, {}}},
      {"an avatar off the platform's image hosts is dropped",
       la_job("like", "Lou", "https://example.com/lou.webp", "lou"),
       {"Lou", {}, "lou"}},
      {"a plain http avatar is dropped",
       la_job("like", "Lou", "http://p16-sign.tiktokcdn.com/a.webp"),
       {"Lou", {}, {}}},
      {"a source in capitals is a live event", la_job("TEST", "", {}, {}), {"Un viewer", {}, {}}},
      {"a source with a trailing space is a live event", la_job("manual ", "Lou", {}, "lou"), {"Lou", {}, "lou"}},
      {"a nick is cut to 64 characters", la_job("gift", std::string(70, 'x')), {std::string(64, 'x'), {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launcher_from_job(c.job), c.launcher);
  }
}

}  // namespace
}  // namespace trovalen::overlay_live
