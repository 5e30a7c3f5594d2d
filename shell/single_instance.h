// One running instance per user: the first start listens on a local channel that only the same
// user can reach; a later start finds it, asks it to bring its main window back, and ends. A start
// that can neither reach a running instance nor make the channel cannot tell whether another runs:
// it ends too, rather than run beside one on the same data.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <string>

namespace trovalen::shell {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  enum class Role { primary, secondary, unavailable };

  // `channel` is a socket path or a bare name (see instance_channel_name).
  explicit SingleInstance(QString channel, QObject* parent = nullptr);

  // Becomes the running instance, or hands over to the one that runs and answers secondary. When
  // nothing answered and the channel cannot be made (its path too long for a socket, its folder
  // missing or closed to this user), answers unavailable: failure() says why.
  Role claim();

  // The channel that could not be made and why, in French (once claim answered unavailable).
  [[nodiscard]] const std::string& failure() const { return failure_; }

  // Stops listening (at exit, so that a restarted program can take over at once).
  void release();

 Q_SIGNALS:
  // Another start asked for the main window.
  void activation_requested();

 private:
  void on_connection();

  QString channel_;
  QLocalServer server_;
  std::string failure_;
};

}  // namespace trovalen::shell
