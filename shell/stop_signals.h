// The stop signals delivered to the UI thread's event loop: SIGINT (Ctrl+C), SIGTERM, and SIGHUP
// (the terminal the program was started from closes), each a normal stop. The signals must be
// blocked in every thread before any thread starts (the entry does it first, with
// block_stop_signals); they are then read from a signal descriptor watched by the loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <memory>

namespace trovalen::shell {

// The stop signals, in one set.
sigset_t stop_signal_set();
// Blocks them in the calling thread (and so in every thread it starts later).
void block_stop_signals();

class StopSignals final : public QObject {
  Q_OBJECT
 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

  bool active() const { return fd_ >= 0; }

 Q_SIGNALS:
  // The signal's name ("SIGINT", "SIGTERM" or "SIGHUP").
  void stop_requested(const char* name);

 private:
  void on_readable();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace trovalen::shell
