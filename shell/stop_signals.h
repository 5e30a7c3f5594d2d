// SIGINT and SIGTERM delivered to the UI thread's event loop. The two signals must be blocked in
// every thread before any thread starts (the entry does it first); they are then read from a
// signal descriptor watched by the loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace trovalen::shell {

class StopSignals final : public QObject {
  Q_OBJECT
 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

  bool active() const { return fd_ >= 0; }

 Q_SIGNALS:
  // The signal's name ("SIGINT" or "SIGTERM").
  void stop_requested(const char* name);

 private:
  void on_readable();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace trovalen::shell
