// The native notification-area icon and its menu, mirroring the tray menu model. Created only
// when the desktop has a notification area; the model works without it.
#pragma once

#include "shell/tray_menu.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;

namespace trovalen::shell {

class TrayIcon final : public QObject {
  Q_OBJECT
 public:
  using EntryHandler = std::function<void(const std::string& id)>;
  using ActivationHandler = std::function<void(TrayActivation)>;

  TrayIcon(std::shared_ptr<TrayMenuModel> model, const QIcon& icon, EntryHandler on_entry,
           ActivationHandler on_activation);
  ~TrayIcon() override;

  void hide();
  // A desktop notification from the icon, where the desktop shows them; a click on it is a choice
  // of the open entry.
  void notify(const std::string& title, const std::string& text);

 private:
  void apply(const TrayEntry& entry);

  std::shared_ptr<TrayMenuModel> model_;
  QMenu menu_;
  QSystemTrayIcon icon_;
  std::map<std::string, QAction*> actions_;
};

}  // namespace trovalen::shell
