#include "desktop_kit/stopped_page.h"

#include "base/logging.h"

#include <fmt/format.h>

namespace trovalen::desktop_kit {
namespace {

constexpr auto stopped_log = logging::logger<"trovalen_app">;

}  // namespace

StoppedPage::StoppedPage(std::string_view label, StoppedPageTexts texts) : label_(label), texts_(texts) {}

void StoppedPage::gave_up(WindowPort* port) {
  stopped_log().error("{} : sa page s'est arrêtée et ne revient pas, la fenêtre est fermée ; {}", texts_.window,
                      texts_.how_to_reopen);
  // Marked before the destruction: the status drawn on its way says the window stopped.
  state_.with([](State& s) {
    s.stopped = true;
    ++s.gave_ups;
  });
  if (port && port->exists(label_)) {
    if (auto destroyed = port->destroy(label_); !destroyed) {
      stopped_log().warn("{}, fermeture : {}", texts_.window, destroyed.error());
    }
  }
}

bool StoppedPage::stopped() const {
  return state_.with([](const State& s) { return s.stopped; });
}

StoppedPageView StoppedPage::view(WindowPort* port) const {
  const bool exists = port && port->exists(label_);
  const bool page_stopped = stopped();
  return {.open = exists && !page_stopped, .page_stopped = page_stopped};
}

std::expected<PageOpening, std::string> StoppedPage::begin_opening(WindowPort& port) {
  // Looked up before the lock. A page gives up only while its window exists, so a window seen
  // gone stays gone for this mark, and one seen here with the mark taken since is refused below.
  const bool exists = port.exists(label_);
  return state_.with([&](State& s) -> std::expected<PageOpening, std::string> {
    if (s.stopped && exists) {
      return std::unexpected(
          fmt::format("{} : la fenêtre arrêtée se ferme encore, réessaie dans un instant.", texts_.not_opened));
    }
    s.stopped = false;
    return PageOpening{.gave_ups = s.gave_ups};
  });
}

std::expected<void, std::string> StoppedPage::check_opening(PageOpening opening) const {
  const bool gave_up = state_.with([&](const State& s) { return s.gave_ups != opening.gave_ups; });
  if (!gave_up) return {};
  return std::unexpected(
      fmt::format("{} : sa page s'est arrêtée pendant l'ouverture, réessaie dans un instant.", texts_.not_opened));
}

void StoppedPage::clear() {
  state_.with([](State& s) { s.stopped = false; });
}

}  // namespace trovalen::desktop_kit
