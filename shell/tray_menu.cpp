#include "shell/tray_menu.h"

#include "base/logging.h"
#include "shell/ui_dispatcher.h"

#include <fmt/format.h>

#include <type_traits>
#include <variant>

namespace trovalen::shell {
namespace {

constexpr auto tray_menu_log = logging::logger<"trovalen_app">;

}  // namespace

void warn_menu(const std::string& error) { tray_menu_log().warn("menu de la zone de notification : {}", error); }

std::string tray_status_text(const ZezaStatus& status) {
  std::string words = std::visit(
      [](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, ZezaIdle>) {
          return "déconnecté";
        } else if constexpr (std::is_same_v<T, ZezaConnecting>) {
          return fmt::format("connexion à @{}…", s.username);
        } else if constexpr (std::is_same_v<T, ZezaConnected>) {
          return fmt::format("connecté à @{}", s.username);
        } else if constexpr (std::is_same_v<T, ZezaReconnecting>) {
          return fmt::format("reconnexion à @{}…", s.username);
        } else {
          return s.ended ? fmt::format("zeza de @{} terminé, en attente", s.username)
                         : fmt::format("en attente du live de @{}", s.username);
        }
      },
      status);
  return "Connexion au live : " + words;
}

std::string dock_menu_label(bool open, bool locked, std::string_view shortcut) {
  if (!open) return "Ouvrir le dock par-dessus le jeu";
  if (locked) return fmt::format("Déverrouiller le dock par-dessus le jeu ({})", shortcut);
  return fmt::format("Verrouiller le dock par-dessus le jeu ({})", shortcut);
}

std::string tray_tooltip_text(std::size_t waiting) {
  if (waiting == 0) return std::string(kTrayTooltip);
  return fmt::format("{} — {} message{} du démarrage à lire", kTrayTooltip, waiting, waiting > 1 ? "s" : "");
}

std::string tray_open_text(std::size_t waiting) {
  if (waiting == 0) return "Ouvrir Trovalen ZEZA";
  return fmt::format("Ouvrir Trovalen ZEZA ({} message{} à lire)", waiting, waiting > 1 ? "s" : "");
}

std::string tray_waiting_message(std::size_t waiting) {
  return fmt::format("Le démarrage a laissé {} message{} à lire : ouvre Trovalen ZEZA pour {}.", waiting,
                     waiting > 1 ? "s" : "", waiting > 1 ? "les voir" : "le voir");
}

TrayMenuModel::TrayMenuModel(std::string status_text, const DockMenuState& dock) {
  entries_ = {
      {std::string(kTrayOpen), tray_open_text(0), true, false},
      {std::string(kTrayStatus), std::move(status_text), false, false},
      {"", "", true, true},
      {std::string(kTrayDock), dock_menu_label(dock.open, dock.locked, dock.shortcut), true, false},
      {std::string(kTrayDockClose), "Fermer le dock par-dessus le jeu", dock.open, false},
      {"", "", true, true},
      {std::string(kTrayQuit), "Quitter", true, false},
  };
}

const TrayEntry* TrayMenuModel::find(std::string_view id) const {
  for (const TrayEntry& e : entries_) {
    if (!e.separator && e.id == id) return &e;
  }
  return nullptr;
}

TrayEntry* TrayMenuModel::find_mut(std::string_view id) { return const_cast<TrayEntry*>(find(id)); }

std::expected<void, std::string> TrayMenuModel::set_text(std::string_view id, std::string text) {
  TrayEntry* e = find_mut(id);
  if (!e) return std::unexpected(fmt::format("entrée inconnue : {}", id));
  e->text = std::move(text);
  if (listener_) listener_(*e);
  return {};
}

std::expected<void, std::string> TrayMenuModel::set_enabled(std::string_view id, bool enabled) {
  TrayEntry* e = find_mut(id);
  if (!e) return std::unexpected(fmt::format("entrée inconnue : {}", id));
  e->enabled = enabled;
  if (listener_) listener_(*e);
  return {};
}

void TrayMenuModel::set_change_listener(std::function<void(const TrayEntry&)> listener) {
  listener_ = std::move(listener);
}

void TrayMenuModel::set_tooltip_listener(std::function<void(const std::string&)> listener) {
  tooltip_listener_ = std::move(listener);
}

void TrayMenuModel::set_waiting_notices(std::size_t waiting) {
  if (waiting == waiting_) return;
  waiting_ = waiting;
  tooltip_ = tray_tooltip_text(waiting);
  if (tooltip_listener_) tooltip_listener_(tooltip_);
  if (auto r = set_text(kTrayOpen, tray_open_text(waiting)); !r) warn_menu(r.error());
}

TrayAction tray_menu_action(std::string_view entry_id) {
  if (entry_id == kTrayOpen) return TrayAction::show_main_window;
  if (entry_id == kTrayQuit) return TrayAction::quit;
  if (entry_id == kTrayDock) return TrayAction::dock_toggle;
  if (entry_id == kTrayDockClose) return TrayAction::dock_close;
  return TrayAction::none;
}

bool tray_activation_shows_main(TrayActivation activation) { return activation == TrayActivation::left_click; }

void run_tray_action(TrayAction action, const TrayActionContext& ctx) {
  switch (action) {
    case TrayAction::none: return;
    case TrayAction::show_main_window:
      if (ctx.show_main_window) ctx.show_main_window();
      return;
    case TrayAction::quit:
      if (ctx.request_exit) ctx.request_exit();
      return;
    case TrayAction::dock_toggle: {
      if (!ctx.dock) return;
      DockMenuState state = ctx.dock->menu_state();
      if (state.open) {
        ctx.dock->set_locked(!state.locked);
        return;
      }
      auto open = [dock = ctx.dock] {
        if (auto r = dock->open(); !r) tray_menu_log().warn("{}", r.error());
      };
      if (ctx.spawn) ctx.spawn(std::move(open));
      return;
    }
    case TrayAction::dock_close:
      if (ctx.dock) ctx.dock->close();
      return;
  }
}

void refresh_dock_entries(const DockMenuState& state, UiDispatcher& ui, std::shared_ptr<TrayMenuModel> menu) {
  std::string label = dock_menu_label(state.open, state.locked, state.shortcut);
  bool open = state.open;
  auto posted = ui.post([menu = std::move(menu), label = std::move(label), open]() mutable {
    if (auto r = menu->set_text(kTrayDock, std::move(label)); !r) warn_menu(r.error());
    if (auto r = menu->set_enabled(kTrayDockClose, open); !r) warn_menu(r.error());
  });
  if (!posted) warn_menu(posted.error());
}

}  // namespace trovalen::shell
