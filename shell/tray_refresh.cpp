#include "shell/tray_refresh.h"

#include "shell/tray_menu.h"
#include "shell/ui_dispatcher.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace trovalen::shell {
namespace {

namespace asio = boost::asio;

}  // namespace

std::optional<std::string> TrayStatusTracker::next(std::string text) {
  if (text == last_) return std::nullopt;
  last_ = text;
  return text;
}

asio::awaitable<void> tray_refresh_task(std::shared_ptr<ZezaStatusSlot> status, std::string initial_text,
                                        std::shared_ptr<UiDispatcher> ui, std::shared_ptr<TrayMenuModel> menu,
                                        std::chrono::milliseconds interval) {
  TrayStatusTracker tracker(std::move(initial_text));
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(interval);
    co_await timer.async_wait(asio::use_awaitable);
    if (!status) continue;
    auto text = tracker.next(tray_status_text(zeza_status_snapshot(*status)));
    if (!text) continue;
    auto posted = ui->post([menu, text = std::move(*text)]() mutable {
      if (auto r = menu->set_text(kTrayStatus, std::move(text)); !r) warn_menu(r.error());
    });
    if (!posted) warn_menu(posted.error());
  }
}

}  // namespace trovalen::shell
