// The render reports of "/o/fx/diag": which queries are kept and how their numbers and texts are
// read, and the once-a-second limit of what is kept, logged and handed on.
#include "gift_fx/render_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::gift_fx {
namespace {

overlay::QueryMap query(std::initializer_list<std::pair<const std::string, std::string>> pairs) {
  return overlay::QueryMap(pairs);
}

TEST(FxDiagQuery, RenderersAndNumbers) {
  const auto kept = read_fx_diag(query({{"r", "webgl"}, {"fps", "59.5"}, {"dropped", "3"}, {"frames", "240"}}), 77);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept,
            (FxDiag{.renderer = "webgl", .fps = 60, .dropped = 3, .frames = 240, .gpu = "", .ua = "", .at_ms = 77}));

  const struct {
    overlay::QueryMap q;
    std::optional<std::uint32_t> fps, dropped, frames;
  } cases[] = {
      {query({{"r", "2d"}}), 0, 0, 0},
      {query({{"r", "webgl-sw"}, {"fps", "-0"}}), 0, 0, 0},
      {query({{"r", "webgl"}, {"fps", "5000"}}), 1000, 0, 0},
      {query({{"r", "webgl"}, {"fps", "0.5"}, {"dropped", "2.5"}}), 1, 3, 0},
      {query({{"r", "webgl"}, {"dropped", "2000000"}, {"frames", "1e9"}}), 0, 1'000'000, 1'000'000},
      {query({{"r", "webgl"}, {"fps", "-1"}}), std::nullopt, {}, {}},
      {query({{"r", "webgl"}, {"fps", "NaN"}}), std::nullopt, {}, {}},
      {query({{"r", "webgl"}, {"fps", "inf"}}), std::nullopt, {}, {}},
      {query({{"r", "webgl"}, {"fps", "soixante"}}), std::nullopt, {}, {}},
      {query({{"r", "webgl"}, {"fps", "60i"}}), std::nullopt, {}, {}},
      {query({{"r", "webgl"}, {"dropped", ""}}), std::nullopt, {}, {}},
      {query({{"r", "webgl"}, {"frames", "-3"}}), std::nullopt, {}, {}},
      {query({{"r", "WebGL"}}), std::nullopt, {}, {}},
      {query({{"r", "webgpu"}}), std::nullopt, {}, {}},
      {query({{"fps", "60"}}), std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    const auto diag = read_fx_diag(c.q, 1);
    const std::string where = std::string(c.q.contains("r") ? c.q.at("r") : "-") + " " +
                              (c.q.contains("fps") ? c.q.at("fps") : "") + " " +
                              (c.q.contains("dropped") ? c.q.at("dropped") : "");
    if (!c.fps) {
      EXPECT_FALSE(diag) << where;
      continue;
    }
    ASSERT_TRUE(diag) << where;
    EXPECT_EQ(diag->fps, *c.fps) << where;
    EXPECT_EQ(diag->dropped, *c.dropped) << where;
    EXPECT_EQ(diag->frames, *c.frames) << where;
  }
}

TEST(FxDiagQuery, FreeTextsAreCleanedAndBounded) {
  const std::string allowed(200, 'a');
  const auto diag = read_fx_diag(query({{"r", "webgl"}, {"gpu", allowed}, {"ua", "éèàç«»"}}), 1);
  ASSERT_TRUE(diag);
  EXPECT_EQ(diag->gpu, std::string(80, 'a'));
  EXPECT_EQ(diag->ua, "");
  const struct {
    std::string_view text;
    std::string_view kept;
  } texts[] = {
      {"  ANGLE #(Intel « UHD »)  ", "ANGLE (Intel  UHD )"},
      {"Mozilla/5.0 (X11; Linux x86_64) obs-browser:1,2+3", "Mozilla/5.0 (X11; Linux x86_64) obs-browser:1,2+3"},
      {"<script>\"x\"\n\ty</script>", "scriptxy/script"},
      {"   ", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(clean_diag_text(t.text, 160), t.kept) << t.text;
  EXPECT_EQ(clean_diag_text("ab#cd ef", 4), "abcd") << "the limit counts kept characters";
  EXPECT_EQ(clean_diag_text("abc   def", 5), "abc") << "trimmed after the limit";
}

TEST(FxDiagSlot, AtMostOneReportASecondIsKeptAndHandedOn) {
  FxDiagSlot slot;
  std::vector<FxDiag> heard;
  slot.set_hook([&](const FxDiag& d) { heard.push_back(d); });
  EXPECT_FALSE(slot.latest());
  auto at = [](std::uint64_t ms, std::uint32_t fps) { return FxDiag{.renderer = "2d", .fps = fps, .at_ms = ms}; };
  EXPECT_TRUE(slot.record(at(10'000, 1)));
  EXPECT_FALSE(slot.record(at(10'500, 2)));
  EXPECT_FALSE(slot.record(at(10'999, 3)));
  EXPECT_FALSE(slot.record(at(4'000, 4))) << "a clock gone back";
  EXPECT_TRUE(slot.record(at(11'000, 5)));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].fps, 1u);
  EXPECT_EQ(heard[1].fps, 5u);
  EXPECT_EQ(slot.latest()->fps, 5u);
  EXPECT_EQ(
      boost::json::value(fx_diag_json(*slot.latest())),
      (boost::json::value{
          {"renderer", "2d"}, {"fps", 5}, {"dropped", 0}, {"frames", 0}, {"gpu", ""}, {"ua", ""}, {"at_ms", 11'000}}));
}

}  // namespace
}  // namespace trovalen::gift_fx
