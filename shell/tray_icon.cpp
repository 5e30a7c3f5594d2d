#include "shell/tray_icon.h"

#include "shell/qt_text.h"

#include <QAction>
#include <string>

namespace trovalen::shell {
namespace {

TrayActivation activation_of(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return TrayActivation::left_click;
    case QSystemTrayIcon::Context: return TrayActivation::right_click;
    case QSystemTrayIcon::DoubleClick: return TrayActivation::double_click;
    case QSystemTrayIcon::MiddleClick: return TrayActivation::middle_click;
    default: return TrayActivation::other;
  }
}

}  // namespace

TrayIcon::TrayIcon(std::shared_ptr<TrayMenuModel> model, const QIcon& icon, EntryHandler on_entry,
                   ActivationHandler on_activation)
    : model_(std::move(model)) {
  for (const TrayEntry& e : model_->entries()) {
    if (e.separator) {
      menu_.addSeparator();
      continue;
    }
    QAction* action = menu_.addAction(qs(e.text));
    action->setEnabled(e.enabled);
    std::string id = e.id;
    connect(action, &QAction::triggered, this, [on_entry, id] { on_entry(id); });
    actions_[e.id] = action;
  }
  model_->set_change_listener([this](const TrayEntry& e) { apply(e); });
  model_->set_tooltip_listener([this](const std::string& text) { icon_.setToolTip(qs(text)); });
  if (!icon.isNull()) icon_.setIcon(icon);
  icon_.setToolTip(qs(model_->tooltip()));
  connect(&icon_, &QSystemTrayIcon::messageClicked, this, [on_entry] { on_entry(std::string(kTrayOpen)); });
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this,
          [on_activation](QSystemTrayIcon::ActivationReason reason) { on_activation(activation_of(reason)); });
  icon_.show();
}

TrayIcon::~TrayIcon() {
  model_->set_change_listener(nullptr);
  model_->set_tooltip_listener(nullptr);
}

void TrayIcon::hide() { icon_.hide(); }

void TrayIcon::notify(const std::string& title, const std::string& text) {
  if (!QSystemTrayIcon::supportsMessages()) return;
  icon_.showMessage(qs(title), qs(text), QSystemTrayIcon::Information, 15000);
}

void TrayIcon::apply(const TrayEntry& entry) {
  auto it = actions_.find(entry.id);
  if (it == actions_.end()) return;
  it->second->setText(qs(entry.text));
  it->second->setEnabled(entry.enabled);
}

}  // namespace trovalen::shell
