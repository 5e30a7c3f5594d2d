// The fest overlays' pages and streams: which keys get a page, what a picture holds (sample data
// in a preview), and the turns of the stream (a picture only when it differs, "gone", the tick).
#include "livefest/fest_stream.h"

#include "async/runtime.h"
#include "base/json.h"
#include "livefest/fest_store.h"
#include "overlay/pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::livefest {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;

struct StreamFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'796'119'200'000);
  std::optional<std::pair<std::string, std::uint32_t>> catalogue_faucon;
  std::shared_ptr<ZezaFest> fest = std::make_shared<ZezaFest>(
      FestOptions{.path = "/nonexistent/livefest.json",
                  .gift_info = [this](std::uint64_t id) -> std::optional<std::pair<std::string, std::uint32_t>> {
                    if (id == 8503) return catalogue_faucon;
                    return std::nullopt;
                  },
                  .clock = clock,
                  .day_clock = clock},
      FestFile{});

  std::string add(FestKind kind, std::string key) {
    FestOverlay o;
    o.kind = kind;
    o.key = key;
    fest->with_data([&](FestData& d) { d.overlays.push_back(normalize_overlay(o)); });
    return key;
  }
  bj::object picture(std::string_view key, bool preview = false) {
    auto text = fest->page_picture(key, preview);
    EXPECT_TRUE(text) << key;
    return text ? json::parse_strict(*text)->as_object() : bj::object{};
  }
};

std::string body_of(const overlay::Response& r) { return r.use_static_body ? std::string(r.static_body) : r.body; }

overlay::QueryMap query(std::string_view apercu) {
  overlay::QueryMap q;
  if (!apercu.empty()) q.emplace("apercu", apercu);
  return q;
}

TEST(FestPage, AStoredOverlayOrATestKeyInAPreviewHasItsPageAnyOtherKeyTheBlankPage) {
  StreamFixture f;
  f.add(FestKind::pop, "abcdef12");
  const overlay::Response stored = render_livefest_page(*f.fest, "abcdef12", query(""));
  EXPECT_NE(body_of(stored).find(R"(data-page="livefest-abcdef12")"), std::string::npos) << body_of(stored);
  EXPECT_NE(body_of(stored).find(R"(data-apercu="0")"), std::string::npos);
  const overlay::Response demo = render_livefest_page(*f.fest, "0000000d", query("1"));
  EXPECT_NE(body_of(demo).find(R"(data-page="livefest-0000000d")"), std::string::npos);
  EXPECT_NE(body_of(demo).find(R"(data-apercu="1")"), std::string::npos);
  const std::string blank(overlay::blank_page());
  EXPECT_EQ(body_of(render_livefest_page(*f.fest, "0000000d", query(""))), blank) << "a test key outside a preview";
  EXPECT_EQ(body_of(render_livefest_page(*f.fest, "0000000e", query("1"))), blank);
  EXPECT_EQ(body_of(render_livefest_page(*f.fest, "12345678", query(""))), blank) << "a deleted overlay";
}

TEST(FestPicture, ATestKeyInAPreviewShowsItsDemoOverlayWithSampleData) {
  StreamFixture f;
  EXPECT_FALSE(f.fest->page_picture("0000000b", false)) << "gone outside a preview";
  EXPECT_FALSE(f.fest->page_picture("0000000f", true));
  const bj::object p = f.picture("0000000b", true);
  EXPECT_EQ(p.at("overlay").at("kind"), bj::value("records"));
  EXPECT_EQ(p.at("overlay").at("name"), bj::value("Records du Fest"));
  EXPECT_EQ(p.at("sample"), bj::value(true));
  EXPECT_EQ(p.at("points").to_number<std::uint64_t>(), 48200u);
  EXPECT_EQ(p.at("rank"), bj::value(nullptr));
  ASSERT_EQ(p.at("records").as_array().size(), 8u);
  EXPECT_EQ(p.at("records").as_array()[0].at("count").to_number<std::uint64_t>(), 1240u);
  EXPECT_EQ(p.at("records").as_array()[7].at("viewer").at("id"), bj::value("demo7"));
  EXPECT_EQ(p.at("guide").as_array()[0].at("donor").at("id"), bj::value("demo"));
  EXPECT_EQ(p.at("guide").as_array()[1].at("donor"), bj::value(nullptr));
  EXPECT_EQ(f.picture("0000000d", true).at("charge").to_number<std::uint64_t>(), 1280u) << "64 % of 2000";
  // Keys in their order.
  const std::string text = *f.fest->page_picture("0000000d", true);
  EXPECT_TRUE(text.starts_with(R"({"overlay":{"key":"0000000d","kind":"pop","name":"POP FEST","couleur":"fest")"))
      << text;
  EXPECT_NE(text.find(R"(],"charge":1280,"winner":null,"sample":true})"), std::string::npos) << text;
}

TEST(FestPicture, AStoredOverlayShowsTheRealDataOutsideAPreviewAndOnceThereArePoints) {
  StreamFixture f;
  const std::string key = f.add(FestKind::records, "abcdef12");
  bj::object p = f.picture(key);
  EXPECT_EQ(p.at("sample"), bj::value(false));
  EXPECT_EQ(p.at("points").to_number<std::uint64_t>(), 0u);
  EXPECT_TRUE(p.at("records").as_array().empty());
  EXPECT_EQ(p.at("guide").as_array().size(), 8u);
  EXPECT_EQ(p.at("guide").as_array()[7].at("donor"), bj::value(nullptr));
  EXPECT_EQ(f.picture(key, true).at("sample"), bj::value(true)) << "nothing to show yet in a preview";

  f.catalogue_faucon = std::pair<std::string, std::uint32_t>("Faucon royal", 12000);
  f.fest->record_gift(FestViewer{"7", "<img src=x onerror=alert(1)>", std::nullopt}, 8503, 2, 10999);
  p = f.picture(key, true);
  EXPECT_EQ(p.at("sample"), bj::value(false));
  EXPECT_EQ(p.at("points").to_number<std::uint64_t>(), 43996u);
  ASSERT_EQ(p.at("records").as_array().size(), 1u);
  const bj::value& record = p.at("records").as_array()[0];
  EXPECT_EQ(record.at("gift"), (bj::value{{"id", 8503}, {"name", "Faucon royal"}, {"diamonds", 12000}}));
  EXPECT_EQ(record.at("viewer").at("nick"), bj::value("<img src=x onerror=alert(1)>"));
  EXPECT_EQ(record.at("count").to_number<std::uint64_t>(), 2u);
  EXPECT_EQ(p.at("new_record").to_number<std::uint64_t>(), 8503u);
  EXPECT_EQ(p.at("guide").as_array()[7].at("donor").at("id"), bj::value("7"));
  EXPECT_EQ(p.at("guide").as_array()[0].at("gift").at("name"), bj::value("ZEZA FEST 26")) << "unknown: the table's";
  f.clock->advance(6000);
  EXPECT_EQ(f.picture(key).at("new_record"), bj::value(nullptr)) << "the announcement ends with its time";
}

// The turns of one page: the first picture at once, a change that leaves the picture as it was
// sends nothing, a victory disappears at the tick after its end, "gone" once deleted.
TEST(FestStream, SendsAPictureOnlyWhenItDiffersTicksForTheTimeAndEndsGone) {
  StreamFixture f;
  const std::string key = f.add(FestKind::pop, "abcdef12");
  async::Runtime runtime;
  async::CancellationToken token;
  overlay::PageFeedSpec spec = livefest_feed(f.fest, 30ms);
  const overlay::FeedKey feed_key{key, overlay::PreviewMode::none};
  std::vector<overlay::WatchedSignal> signals;
  for (async::ChangeSignal& signal : spec.signals(feed_key)) signals.push_back(overlay::WatchedSignal{signal});
  overlay::FeedTurns turns(std::move(signals), spec.pacing);
  auto turn = [&] {
    EXPECT_TRUE(runtime.run_blocking(turns.due(token)));
    return turns.settle(spec.snapshot(feed_key));
  };

  auto first = turn();
  ASSERT_TRUE(first);
  EXPECT_NE(first->json.find(R"("charge":0,"winner":null)"), std::string::npos) << first->json;
  f.fest->reset_zeza();  // a change the page does not show
  EXPECT_FALSE(turn()) << "the same picture is not sent again";

  f.fest->record_gift(FestViewer{"7", "Léa", std::nullopt}, 8503, 1, 10999);
  auto burst = turn();
  ASSERT_TRUE(burst);
  EXPECT_NE(burst->json.find(R"("winner":{"nick":"Léa","avatar":null,"lot":null,"until_ms":)"), std::string::npos)
      << burst->json;
  f.clock->advance(6000);  // no change: the tick finds the victory over
  auto after = turn();
  ASSERT_TRUE(after);
  EXPECT_NE(after->json.find(R"("winner":null)"), std::string::npos);

  f.fest->with_data([](FestData& d) { d.overlays.clear(); });
  f.fest->changed.notify();
  auto gone = turn();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, overlay::FeedTurn::Kind::gone);
  EXPECT_EQ(spec.event, "fest");
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::livefest
