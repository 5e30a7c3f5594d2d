#include "shell/overlay_view_key.h"

#include "overlay/deployment.h"
#include "platform/random.h"
#include "shell/navigation_guard.h"

#include <fmt/format.h>

#include <QWebEngineUrlRequestInfo>
#include <array>
#include <cstddef>
#include <utility>

namespace trovalen::shell {

std::string new_overlay_view_key() {
  std::array<std::byte, 16> bytes{};
  if (!platform::fill_random_bytes(bytes)) return {};
  std::string key;
  for (std::byte b : bytes) key += fmt::format("{:02x}", static_cast<unsigned>(b));
  return key;
}

OverlayViewKeyInterceptor::OverlayViewKeyInterceptor(const std::string& key,
                                                     std::shared_ptr<const std::atomic<std::uint16_t>> overlay_port,
                                                     QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent),
      key_(QByteArray::fromStdString(key)),
      overlay_port_(std::move(overlay_port)) {}

void OverlayViewKeyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (key_.isEmpty()) return;
  const std::string first_party = info.firstPartyUrl().toString(QUrl::FullyEncoded).toStdString();
  const std::string target = info.requestUrl().toString(QUrl::FullyEncoded).toStdString();
  if (!sends_overlay_view_key(first_party, target, overlay_port_->load())) return;
  info.setHttpHeader(QByteArray(overlay::kAppViewHeader.data(), static_cast<qsizetype>(overlay::kAppViewHeader.size())),
                     key_);
}

}  // namespace trovalen::shell
