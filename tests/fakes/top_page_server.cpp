// The top boards' page server for the browser tests: the real overlay server on an ephemeral port
// of 127.0.0.1 with the boards' streams over a scripted live board and the statistics preview
// board. Prints "ready <port> <link code>", then takes one command a line on standard input,
// answering "ok":
//   gift <diamonds> <nick>    the live's biggest gift, from <nick> (the rest of the line)
//   combo <count> <nick>      the live's biggest combo of roses
//   like <likes> <nick>       <nick> has sent <likes> likes in the live
//   simulate <kind>           a made-up event on the preview board (gift, combo, likes)
//   clear                     the preview board emptied
//   quit
#include "overlay/test_support.h"
#include "overlay_engine/leaderboard_source.h"
#include "top_boards/preview_board.h"
#include "top_boards/top_stream.h"

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

using namespace trovalen;

// The live's statistics as the commands set them; the day and week boards are empty.
class ScriptedLive final : public overlay_engine::LeaderboardSource {
 public:
  void visit_board(overlay_store::LeaderboardPeriod period, const BoardReceiver& receive) const override {
    std::lock_guard lock(mutex_);
    receive(period == overlay_store::LeaderboardPeriod::zeza ? live_ : overlay_live::Board{});
  }
  template <class F>
  void change(F edit) {
    {
      std::lock_guard lock(mutex_);
      edit(live_);
    }
    changes_.notify();
  }

 private:
  mutable std::mutex mutex_;
  overlay_live::Board live_;
};

overlay_store::Viewer viewer_named(const std::string& nick) { return {"id-" + nick, nick, std::nullopt}; }

}  // namespace

int main() {
  auto live = std::make_shared<ScriptedLive>();
  auto preview = std::make_shared<top_boards::StatsPreviewBoard>();

  auto routes = std::make_shared<overlay::RouteRegistry>();
  top_boards::TopBoardSources sources{.stats = live, .preview = preview};
  sources.gift_image = [](std::uint64_t id) -> std::optional<std::string> {
    if (id != 5655) return std::nullopt;
    return "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
  };
  top_boards::register_top_board_routes(*routes, std::move(sources));
  overlay::testing::TestServer server(routes);
  std::cout << "ready " << server.port << " " << server.code() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") break;
    std::uint64_t number = 0;
    std::string rest;
    if (command == "gift" || command == "combo" || command == "like") {
      words >> number;
      std::getline(words >> std::ws, rest);
    }
    if (command == "gift") {
      live->change([&](overlay_live::Board& board) {
        board.top_gift =
            overlay_live::BestGift{viewer_named(rest), {6369, "Lion", static_cast<std::uint32_t>(number)}, 0};
      });
    } else if (command == "combo") {
      live->change([&](overlay_live::Board& board) {
        board.top_combo =
            overlay_live::BestCombo{viewer_named(rest), {5655, "Rose", 1}, static_cast<std::uint32_t>(number), 0};
      });
    } else if (command == "like") {
      live->change([&](overlay_live::Board& board) {
        board.likes[viewer_named(rest).id] = overlay_live::Liker{viewer_named(rest), number};
      });
    } else if (command == "simulate") {
      std::string kind;
      words >> kind;
      top_boards::simulate_preview(*preview, kind == "gift"    ? top_boards::PreviewSimulation::gift
                                             : kind == "combo" ? top_boards::PreviewSimulation::combo
                                                               : top_boards::PreviewSimulation::likes);
    } else if (command == "clear") {
      top_boards::clear_preview(*preview);
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
