#include "overlay_engine/source.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_store::OverlayKind;

TEST(SourceChoice, OrdinaryPreviewFrozenTestAndDemoPages) {
  constexpr std::uint64_t kNow = 10'000;
  struct Case {
    const char* name;
    SourceInputs in;
    ContentSource source;
    bool with_test;
    bool demo_refresh;
    std::optional<std::uint64_t> refresh;
  };
  auto in = [](PreviewMode mode, bool stored, OverlayKind kind, std::optional<std::uint64_t> test_end, bool sim,
               bool live) { return SourceInputs{mode, stored, kind, kNow, test_end, sim, live}; };
  const Case cases[] = {
      {"ordinary page: the live",
       in(PreviewMode::none, true, OverlayKind::jar, {}, true, false),
       ContentSource::live,
       false,
       false,
       {}},
      {"ordinary page during a test: the test, rebuilt at its end",
       in(PreviewMode::none, true, OverlayKind::jar, 12'000, false, false), ContentSource::simulation, false, false,
       12'000},
      {"ordinary page at the test's end: the live",
       in(PreviewMode::none, true, OverlayKind::jar, kNow, true, true),
       ContentSource::live,
       false,
       false,
       {}},
      {"frozen alerts: the demonstration even with live alerts",
       in(PreviewMode::frozen, true, OverlayKind::alerts, {}, true, true),
       ContentSource::demo,
       true,
       false,
       {}},
      {"frozen jar: the live when it has coins",
       in(PreviewMode::frozen, true, OverlayKind::jar, {}, false, true),
       ContentSource::live,
       false,
       false,
       {}},
      {"animated alerts: the live alert",
       in(PreviewMode::preview, true, OverlayKind::alerts, {}, false, true),
       ContentSource::live,
       false,
       false,
       {}},
      {"animated preview: the simulation before the live",
       in(PreviewMode::preview, true, OverlayKind::jar, {}, true, true),
       ContentSource::simulation,
       false,
       false,
       {}},
      {"animated preview of nothing: the demonstration with its refresh",
       in(PreviewMode::preview, true, OverlayKind::jar, {}, false, false),
       ContentSource::demo,
       true,
       true,
       {}},
      {"demonstration instance: the demonstration",
       in(PreviewMode::preview, false, OverlayKind::jar, {}, true, true),
       ContentSource::demo,
       false,
       true,
       {}},
      {"frozen demonstration of a card kind: no refresh",
       in(PreviewMode::frozen, false, OverlayKind::media, {}, false, false),
       ContentSource::demo,
       false,
       false,
       {}},
  };
  for (const Case& c : cases) {
    const SourceChoice choice = choose_source(c.in);
    EXPECT_EQ(choice.source, c.source) << c.name;
    EXPECT_EQ(choice.demo_with_test, c.with_test) << c.name;
    EXPECT_EQ(choice.demo_refresh, c.demo_refresh) << c.name;
    EXPECT_EQ(choice.demo_frozen, c.in.mode == PreviewMode::frozen) << c.name;
    EXPECT_EQ(choice.refresh_at_ms, c.refresh) << c.name;
  }
  EXPECT_FALSE(needs_content_tests(PreviewMode::frozen, true, OverlayKind::hearts));
  EXPECT_FALSE(needs_content_tests(PreviewMode::preview, false, OverlayKind::jar));
  EXPECT_TRUE(needs_content_tests(PreviewMode::frozen, true, OverlayKind::chat));
}

TEST(SourceChoice, MediaDemoCycle) {
  struct Case {
    std::uint64_t now;
    std::uint64_t duration;
    bool frozen;
    MediaDemoShow show;
  };
  const Case cases[] = {
      // A 4-second media every 5.5 seconds: visible until 15,000, then hidden until 16,500.
      {12'000, 4'000, false, {true, 3, 11'000, 15'000, 15'000}},
      {15'200, 4'000, false, {false, 3, 11'000, 15'000, 16'500}},
      {16'500, 4'000, false, {true, 4, 16'500, 20'500, 20'500}},
      // A media of no duration is never shown; its cycle is 1,501 ms.
      {3'002, 0, false, {false, 3, 3'002, 3'002, 4'503}},
      // A frozen preview shows it for an hour from now, without a rebuild.
      {12'000, 4'000, true, {true, 1, 12'000, 3'612'000, std::nullopt}},
  };
  for (const Case& c : cases) {
    const MediaDemoShow show = media_demo_cycle(c.now, c.duration, c.frozen);
    EXPECT_EQ(show.visible, c.show.visible) << c.now;
    EXPECT_EQ(show.seq, c.show.seq) << c.now;
    EXPECT_EQ(show.start_ms, c.show.start_ms) << c.now;
    EXPECT_EQ(show.end_ms, c.show.end_ms) << c.now;
    EXPECT_EQ(show.refresh_at_ms, c.show.refresh_at_ms) << c.now;
  }
}

}  // namespace
}  // namespace trovalen::overlay_engine
