#include "top_boards/top_boards_setup.h"

#include "gifts/catalogue.h"
#include "startup/startup_context.h"
#include "top_boards/preview_board.h"
#include "top_boards/preview_commands.h"
#include "top_boards/top_stream.h"

namespace trovalen::top_boards {

std::shared_ptr<StatsPreviewBoard> setup_top_boards(StartupContext& ctx, TopBoardLinks links) {
  PreviewGifts gifts;
  if (links.gifts)
    gifts = links.gifts->entries.with([](const gifts::GiftEntries& entries) { return preview_gifts_of(entries); });
  auto board = std::make_shared<StatsPreviewBoard>(std::move(gifts));
  register_top_board_commands(ctx.commands, board);
  if (ctx.overlay_routes) {
    TopBoardSources sources{.stats = std::move(links.stats), .preview = board};
    if (links.gifts) {
      sources.gift_image = [catalogue = std::move(links.gifts)](std::uint64_t id) {
        return gifts::gift_image_data_url(*catalogue, id);
      };
    }
    register_top_board_routes(*ctx.overlay_routes, std::move(sources));
  }
  ctx.keep(board);
  return board;
}

}  // namespace trovalen::top_boards
