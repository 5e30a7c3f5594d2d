#include "shell/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace trovalen::shell {

std::expected<void, std::string> QtUiDispatcher::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!context_) return std::unexpected(std::string("l'interface est fermée"));
  if (!QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection)) {
    return std::unexpected(std::string("l'interface ne prend plus de travail"));
  }
  return {};
}

void QtUiDispatcher::close() {
  std::lock_guard lock(mutex_);
  context_ = nullptr;
}

bool QtUiDispatcher::on_ui_thread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace trovalen::shell
