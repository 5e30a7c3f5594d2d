#include "shell/single_instance.h"

#include "base/logging.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <cerrno>
#include <cstring>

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

// The path of the channel's socket, as the local server makes it: a bare name goes in the system's
// temporary folder.
QString socket_path(const QString& channel) {
  if (channel.startsWith('/')) return channel;
  return QDir::cleanPath(QDir::tempPath()) + '/' + channel;
}

// The longest path the local server takes: one byte fewer than a socket's 107 (and its closing NUL).
constexpr qsizetype kSocketPathMax = sizeof(sockaddr_un::sun_path) - 2;

// Why the channel's socket `path` could not be made, in French (the local server's own text is
// English and names no cause).
std::string why_not_made(const QString& path, const QLocalServer& server) {
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.size() > kSocketPathMax) {
    return fmt::format("son chemin a {} octets, {} au plus pour un canal", bytes.size(), kSocketPathMax);
  }
  // The folder as the path names it (the runtime folder as its variable gives it).
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = QFile::encodeName(slash > 0 ? path.left(slash) : QStringLiteral("/"));
  struct stat info {};
  if (::stat(folder.constData(), &info) != 0) {
    if (errno == ENOENT) return fmt::format("son dossier {} n'existe pas", folder.constData());
    if (errno == ENOTDIR)
      return fmt::format("un fichier occupe la place d'un dossier du chemin {}", folder.constData());
    if (errno == EACCES) return fmt::format("accès refusé au dossier {}", folder.constData());
    return fmt::format("dossier {} inaccessible : {}", folder.constData(), std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return fmt::format("{} n'est pas un dossier", folder.constData());
  if (::access(folder.constData(), W_OK | X_OK) != 0) {
    return fmt::format("le dossier {} ne t'est pas ouvert en écriture", folder.constData());
  }
  return server.errorString().toStdString();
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
  const bool listening = server_.listen(channel_);
  if (locked) lock.unlock();
  if (listening) return Role::primary;
  // Without its channel this start cannot tell whether another one runs, nor would a later start
  // find this one.
  const QString path = socket_path(channel_);
  failure_ = fmt::format("canal d'instance unique {} impossible à créer ({})", path.toStdString(),
                         why_not_made(path, server_));
  return Role::unavailable;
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
