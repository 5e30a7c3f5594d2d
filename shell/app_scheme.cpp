#include "shell/app_scheme.h"

#include "base/logging.h"
#include "shell/asset_store.h"
#include "shell/shell_identity.h"

#include <QBuffer>
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace trovalen::shell {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(kAppScheme.data(), static_cast<qsizetype>(kAppScheme.size())));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String(kAppHost.data(), kAppHost.size())) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QByteArray key = url.path(QUrl::FullyDecoded).toUtf8();
  auto asset = find_asset(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray bytes(static_cast<qsizetype>(asset->raw_size), Qt::Uninitialized);
  if (!decompress_asset(*asset, std::span<char>(bytes.data(), static_cast<std::size_t>(bytes.size())))) {
    auto& log = logging::logger<"trovalen_app">();
    log.error("fichier de l'interface illisible : {}", asset->key);
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(asset->content_type.data(), static_cast<qsizetype>(asset->content_type.size())), buffer);
}

}  // namespace trovalen::shell
