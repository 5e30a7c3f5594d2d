#include "overlay/test_support.h"
#include "top_boards/preview_board.h"
#include "top_boards/top_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::top_boards {
namespace {

using overlay::RouteRegistry;
using overlay::StreamSlot;
using overlay::testing::http_get;
using overlay::testing::RawConnection;
using overlay::testing::TestServer;

struct TrServer {
  std::shared_ptr<StatsPreviewBoard> preview = std::make_shared<StatsPreviewBoard>();
  std::shared_ptr<RouteRegistry> routes = [this] {
    auto registry = std::make_shared<RouteRegistry>();
    register_top_board_routes(*registry, TopBoardSources{.preview = preview});
    return registry;
  }();
  TestServer server{routes};
  std::string link = "/k/" + server.code();
};

TEST(TopBoardRoutes, OnlyTheThreeBoardsHaveAStream) {
  TrServer s;
  for (std::string_view board : {"Gifteur", "top", "gifteurs", "tapoteur", "%67ifteur2"}) {
    auto answer = http_get(s.server, s.link + "/o/top/" + std::string(board) + "/events");
    EXPECT_EQ(answer.status, 404) << board;
    EXPECT_EQ(answer.body, "Overlay inconnu.") << board;
  }
  EXPECT_EQ(s.server.context.streams->open_streams(), 0u) << "a refused board keeps no slot";
  std::vector<StreamSlot> taken;
  while (auto slot = s.server.context.streams->take_slot()) taken.push_back(std::move(*slot));
  auto refused = http_get(s.server, s.link + "/o/top/gifteur/events");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "Trop de sources overlay ouvertes.");
}

TEST(TopBoardRoutes, APreviewPageFollowsTheSimulationsAsServerSentEvents) {
  TrServer s;
  RawConnection page(s.server.port, "GET", s.link + "/o/top/combo/events?apercu=1&periode=jour",
                     {{"Host", s.server.host()}});
  // The first snapshot carries the reconnection delay; later ones do not.
  const std::string first =
      "event: snapshot\ndata: "
      R"({"board":"combo","periode":"jour","gifteur":null,"combo":null,"tapoteurs":[]})"
      "\nretry:2000\n\n";
  ASSERT_TRUE(page.read_until(first)) << page.received();
  simulate_preview(*s.preview, PreviewSimulation::combo);
  const std::string second =
      "event: snapshot\ndata: "
      R"({"board":"combo","periode":"jour","gifteur":null,"combo":{"user":{"nick":"Viewer 2","avatar":null},)"
      R"("gift":{"id":5655,"name":"Rose","image":null,"diamonds":1},"count":100},"tapoteurs":[]})"
      "\n\n";
  ASSERT_TRUE(page.read_until(second)) << page.received();
  EXPECT_EQ(s.server.context.streams->open_streams(), 1u);
}

}  // namespace
}  // namespace trovalen::top_boards
