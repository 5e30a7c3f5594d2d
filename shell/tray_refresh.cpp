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
  if (!status) co_return;
  TrayStatusTracker tracker(std::move(initial_text));
  auto changes = status->changes().subscribe();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The first pass comes one interval after the start (the initial text may already be old);
  // the next ones one interval after a change of the status, which every change meanwhile joins.
  for (bool first = true;; first = false) {
    if (!first) {
      const bool changed = co_await changes.changed();
      if (!changed) co_return;
    }
    timer.expires_after(interval);
    co_await timer.async_wait(asio::use_awaitable);
    auto text = tracker.next(tray_status_text(zeza_status_snapshot(*status)));
    if (!text) continue;
    auto posted = ui->post([menu, text = std::move(*text)]() mutable {
      if (auto r = menu->set_text(kTrayStatus, std::move(text)); !r) warn_menu(r.error());
    });
    if (!posted) warn_menu(posted.error());
  }
}

}  // namespace trovalen::shell
