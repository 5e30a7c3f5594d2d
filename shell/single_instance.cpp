#include "shell/single_instance.h"

#include "base/files.h"
#include "base/logging.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace trovalen::shell {
namespace {

constexpr int kHandOverTimeoutMs = 3000;
const QByteArray kActivate = "activate\n";
const QByteArray kDone = "ok\n";

constexpr auto single_instance_log = logging::logger<"trovalen_app">;

// The longest path the local server takes: one byte fewer than a socket's 107 (and its closing NUL).
static_assert(kChannelPathMax == sizeof(sockaddr_un::sun_path) - 2);

// The account of the process at the other end of a connected socket, as the system tells it.
std::optional<uid_t> peer_uid(const QLocalSocket& socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return std::nullopt;
  }
  return cred.uid;
}

// Only a process of the same user may ask for the window.
bool peer_is_same_user(const QLocalSocket& socket) { return peer_uid(socket) == getuid(); }

using Answer = ChannelAnswer;

// Whether another instance listens; when it does and is this user's, asks it for its main window.
// A channel left by a program that ended refuses the connection at once. A program of another
// account listening there is told nothing: it could answer « ok » and keep this start from ever
// running.
Answer hand_over(const QString& channel) {
  QLocalSocket socket;
  socket.connectToServer(channel);
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return {};
  if (const std::optional<uid_t> uid = peer_uid(socket); uid != getuid()) {
    socket.abort();
    return {Answer::Kind::other_account, uid};
  }
  socket.write(kActivate);
  bool answered = socket.waitForBytesWritten(kHandOverTimeoutMs);
  while (answered && socket.bytesAvailable() < kDone.size()) answered = socket.waitForReadyRead(kHandOverTimeoutMs);
  if (!answered || !socket.readAll().startsWith(kDone)) {
    single_instance_log().warn("Trovalen ZEZA tourne déjà mais ne répond pas");
  }
  return {Answer::Kind::handed_over, std::nullopt};
}

// The refusals, as they follow « Trovalen ZEZA ne peut pas démarrer : ».

// Another account took the place of this user's own folder.
std::string place_taken(uid_t owner, const std::string& place) {
  return fmt::format(
      "le compte {} a pris {}, l'endroit où Trovalen ZEZA vérifie s'il tourne déjà pour ton compte. Sans cet "
      "endroit, deux lancements écriraient sur les mêmes données. Demande à l'administrateur de ce PC de retirer {}, "
      "ou démarre Trovalen ZEZA depuis ta session de bureau.",
      account_name(owner), place, place);
}

// A program of another account answers on the channel.
std::string answered_by_another(std::optional<uid_t> uid, const QString& socket) {
  return fmt::format(
      "un programme {} répond sur {}, l'endroit où Trovalen ZEZA vérifie s'il tourne déjà pour ton compte ; "
      "Trovalen ZEZA ne lui a rien demandé. Ferme ce programme (ou demande-le à l'administrateur de ce PC), puis "
      "relance Trovalen ZEZA.",
      uid ? "du compte " + account_name(*uid) : std::string("d'un autre compte"),
      QFile::encodeName(socket).toStdString());
}

// No channel can be made: `why` says what is in the way.
std::string no_place(const std::string& why, bool own_folder) {
  return fmt::format(
      "il ne peut pas savoir s'il tourne déjà ({}). Sans cela, deux lancements écriraient sur les mêmes données. {}",
      why,
      own_folder ? "Vérifie ton dossier temporaire (TMPDIR)." : "Vérifie ton dossier d'exécution (XDG_RUNTIME_DIR).");
}

std::string cause_of(int error) { return files::cause_text(std::error_code(error, std::generic_category())); }

// Why the local server could not listen, in French (its own text is English and names no cause).
std::string listen_failure(const QLocalServer& server) {
  switch (server.serverError()) {
    case QAbstractSocket::SocketAccessError: return "accès refusé";
    case QAbstractSocket::AddressInUseError: return "le nom est déjà pris";
    case QAbstractSocket::HostNotFoundError: return "son dossier est introuvable ou en lecture seule";
    case QAbstractSocket::SocketResourceError: return "le système manque de ressources";
    default: return "le système a refusé de le créer";
  }
}

}  // namespace

ChannelAnswer hand_over_at(const std::string& socket) { return hand_over(QFile::decodeName(socket.c_str())); }

SingleInstance::SingleInstance(InstanceChannel channel, QObject* parent)
    : QObject(parent), channel_(std::move(channel)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
}

std::optional<SingleInstance::Role> SingleInstance::make_own_folder() {
  const std::string& folder = channel_.folder;
  if (channel_.socket.size() > kChannelPathMax) {
    failure_ = no_place(fmt::format("le chemin {} aurait {} octets, {} au plus", channel_.socket,
                                    channel_.socket.size(), kChannelPathMax),
                        true);
    return Role::unavailable;
  }
  const uid_t self = getuid();
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    if (info.st_uid != self) {
      failure_ = place_taken(info.st_uid, folder);
      return Role::unavailable;
    }
    // An entry of this user's own: the channel of an earlier version of the program was a socket
    // of this name, and one that still runs keeps the window.
    if (S_ISSOCK(info.st_mode) && hand_over(QFile::decodeName(folder.c_str())).kind == Answer::Kind::handed_over) {
      return Role::secondary;
    }
    if (::unlink(folder.c_str()) != 0 && errno != ENOENT) {
      failure_ = no_place(fmt::format("{} ne peut pas être retiré ({})", folder, cause_of(errno)), true);
      return Role::unavailable;
    }
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    const std::string temporary = std::filesystem::path(folder).parent_path().string();
    std::string why;
    if (error == ENOENT) {
      why = fmt::format("le dossier temporaire {} n'existe pas", temporary);
    } else if (error == ENOTDIR) {
      why = fmt::format("le dossier temporaire {} n'est pas un dossier", temporary);
    } else if (error == EACCES || error == EPERM) {
      why = fmt::format("le dossier temporaire {} ne t'est pas ouvert en écriture", temporary);
    } else {
      why = fmt::format("{} ne peut pas être créé ({})", folder, cause_of(error));
    }
    failure_ = no_place(why, true);
    return Role::unavailable;
  }
  if (::lstat(folder.c_str(), &info) != 0) {
    failure_ = no_place(fmt::format("{} est inaccessible ({})", folder, cause_of(errno)), true);
    return Role::unavailable;
  }
  if (info.st_uid != self) {
    failure_ = place_taken(info.st_uid, folder);
    return Role::unavailable;
  }
  if (!S_ISDIR(info.st_mode)) {
    failure_ = no_place(fmt::format("{} n'est pas un dossier", folder), true);
    return Role::unavailable;
  }
  // Its own folder, closed to every other account (whatever the umask made of it, or a hand).
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    failure_ =
        no_place(fmt::format("{} ne peut pas être fermé aux autres comptes ({})", folder, cause_of(errno)), true);
    return Role::unavailable;
  }
  return std::nullopt;
}

SingleInstance::Role SingleInstance::claim() {
  if (channel_.own_folder) {
    if (auto role = make_own_folder()) return *role;
  }
  const QString channel = QFile::decodeName(channel_.socket.c_str());
  // Two starts at the same moment take turns here, so that only one of them listens.
  QLockFile lock(channel + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);
  bool locked = lock.tryLock(kHandOverTimeoutMs);
  const Answer answer = hand_over(channel);
  if (answer.kind == Answer::Kind::handed_over) return Role::secondary;
  if (answer.kind == Answer::Kind::other_account) {
    failure_ = answered_by_another(answer.uid, channel);
    return Role::unavailable;
  }
  // Nobody answered: a channel left by a program that ended is removed first.
  QLocalServer::removeServer(channel);
  const bool listening = server_.listen(channel);
  if (locked) lock.unlock();
  if (listening) return Role::primary;
  // Without its channel this start cannot tell whether another one runs, nor would a later start
  // find this one.
  failure_ = no_place(fmt::format("{} ne peut pas être créé : {}", channel_.socket, listen_failure(server_)),
                      channel_.own_folder);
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
