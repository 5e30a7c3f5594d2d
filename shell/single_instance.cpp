#include "shell/single_instance.h"

#include "base/logging.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

namespace trovalen::shell {
namespace {

constexpr int kHandOverTimeoutMs = 3000;
const QByteArray kActivate = "activate\n";
const QByteArray kDone = "ok\n";

constexpr auto single_instance_log = logging::logger<"trovalen_app">;

// Only a process of the same user may ask for the window.
bool peer_is_same_user(const QLocalSocket& socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// Whether another instance listens; when it does, asks it for its main window. A channel left
// by a program that ended refuses the connection at once.
bool hand_over(const QString& channel) {
  QLocalSocket socket;
  socket.connectToServer(channel);
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
  socket.write(kActivate);
  bool answered = socket.waitForBytesWritten(kHandOverTimeoutMs);
  while (answered && socket.bytesAvailable() < kDone.size()) answered = socket.waitForReadyRead(kHandOverTimeoutMs);
  if (!answered || !socket.readAll().startsWith(kDone)) {
    single_instance_log().warn("Trovalen ZEZA tourne déjà mais ne répond pas");
  }
  return true;
}

QString lock_path(const QString& channel) {
  if (channel.startsWith('/')) return channel + ".lock";
  return QDir::temp().filePath(channel + ".lock");
}

}  // namespace

SingleInstance::SingleInstance(QString channel, QObject* parent) : QObject(parent), channel_(std::move(channel)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
}

SingleInstance::Role SingleInstance::claim() {
  // Two starts at the same moment take turns here, so that only one of them listens.
  QLockFile lock(lock_path(channel_));
  lock.setStaleLockTime(0);
  bool locked = lock.tryLock(kHandOverTimeoutMs);
  if (hand_over(channel_)) return Role::secondary;
  // Nobody answered: a channel left by a program that ended is removed first.
  QLocalServer::removeServer(channel_);
  if (!server_.listen(channel_)) {
    single_instance_log().warn("instance unique indisponible : {}", server_.errorString().toStdString());
  }
  if (locked) lock.unlock();
  return Role::primary;
}

void SingleInstance::release() { server_.close(); }

void SingleInstance::on_connection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peer_is_same_user(*socket)) {
      single_instance_log().warn("instance unique : demande d'un autre utilisateur refusée");
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() < kActivate.size()) return;
      QByteArray line = socket->read(kActivate.size());
      if (line != kActivate) {
        socket->abort();
        return;
      }
      socket->write(kDone);
      socket->flush();
      single_instance_log().info("nouveau lancement : la fenêtre principale est ramenée");
      Q_EMIT activation_requested();
    });
  }
}

}  // namespace trovalen::shell
