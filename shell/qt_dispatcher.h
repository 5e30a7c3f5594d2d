// Posts work from any thread to the UI thread's event loop.
#pragma once

#include "shell/ui_dispatcher.h"

#include <QObject>
#include <mutex>

namespace trovalen::shell {

class QtUiDispatcher final : public UiDispatcher {
 public:
  // `context` lives on the UI thread; posted work runs in its event loop.
  explicit QtUiDispatcher(QObject* context) : context_(context) {}

  std::expected<void, std::string> post(std::function<void()> task) override;

  // Refuses every later post; called on the UI thread before the context goes away.
  void close();

  // Whether the calling thread is the UI thread.
  static bool on_ui_thread();

 private:
  std::mutex mutex_;
  QObject* context_ = nullptr;
};

}  // namespace trovalen::shell
