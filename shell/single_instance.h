// One running instance per user: the first start listens on a local channel that only the same
// user can reach; a later start finds it, asks it to bring its main window back, and ends. Each
// side checks the other's account: the running instance answers only its own user, and a start
// hands over only to an instance of its own user. A start that can neither reach a running
// instance nor make the channel cannot tell whether another runs: it ends too, rather than run
// beside one on the same data.
#pragma once

#include "shell/startup_env.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <optional>
#include <string>

namespace trovalen::shell {

// What a start met on an instance's channel.
struct ChannelAnswer {
  enum class Kind { nobody, handed_over, other_account } kind = Kind::nobody;
  std::optional<unsigned> uid;  // the other account, when the system told it
};

// Whether an instance listens at `socket`; when it does and is this user's, asks it for its main
// window. A program of another account listening there is told nothing.
[[nodiscard]] ChannelAnswer hand_over_at(const std::string& socket);

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  enum class Role { primary, secondary, unavailable };

  // `channel`: where the channel lives (see instance_channel).
  explicit SingleInstance(InstanceChannel channel, QObject* parent = nullptr);

  // Becomes the running instance, or hands over to the one of this user that runs and answers
  // secondary. Answers unavailable when another account holds the channel's place or answers
  // there, or when the channel cannot be made (its folder missing or closed to this user, its
  // path too long for a socket): failure() says why.
  Role claim();

  // Why this start cannot run, in the streamer's words, as it follows « Trovalen ZEZA ne peut pas
  // démarrer : » (once claim answered unavailable).
  [[nodiscard]] const std::string& failure() const { return failure_; }

  // Stops listening (at exit, so that a restarted program can take over at once).
  void release();

 Q_SIGNALS:
  // Another start asked for the main window.
  void activation_requested();

 private:
  void on_connection();

  // Makes the channel's own folder in the temporary folder, or checks the one found there; answers
  // secondary when an earlier version's instance runs at its place. Sets failure_ when the folder
  // cannot be used.
  std::optional<Role> make_own_folder();

  InstanceChannel channel_;
  QLocalServer server_;
  std::string failure_;
};

}  // namespace trovalen::shell
