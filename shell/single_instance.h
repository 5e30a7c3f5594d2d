// One running instance per user: the first start listens on a local channel that only the same
// user can reach; a later start finds it, asks it to bring its main window back, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace trovalen::shell {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  enum class Role { primary, secondary };

  // `channel` is a socket path or a bare name (see instance_channel_name).
  explicit SingleInstance(QString channel, QObject* parent = nullptr);

  // Becomes the running instance, or hands over to the one that runs and answers secondary.
  // When the channel cannot be opened the program runs on without it (primary, with a warning).
  Role claim();

  // Stops listening (at exit, so that a restarted program can take over at once).
  void release();

 Q_SIGNALS:
  // Another start asked for the main window.
  void activation_requested();

 private:
  void on_connection();

  QString channel_;
  QLocalServer server_;
};

}  // namespace trovalen::shell
