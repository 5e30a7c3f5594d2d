// The key by which the overlay server knows the application's own web views: made for each run,
// handed to the server at start-up, and added by the shell to every request that the
// application's pages send to the server (their scheme sends no Referer to an http address, so
// the previews they frame would otherwise look like frames from another site). The key is never
// logged nor shown.
#pragma once

#include <QByteArray>
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace trovalen::shell {

// 32 lowercase hexadecimal digits from the system's random source; empty when it gives none.
[[nodiscard]] std::string new_overlay_view_key();

// Adds the key to the requests for which `sends_overlay_view_key` holds, with the port that
// `overlay_port` holds when the request is made (0 until the server listens).
class OverlayViewKeyInterceptor final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  OverlayViewKeyInterceptor(const std::string& key, std::shared_ptr<const std::atomic<std::uint16_t>> overlay_port,
                            QObject* parent);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  QByteArray key_;
  std::shared_ptr<const std::atomic<std::uint16_t>> overlay_port_;
};

}  // namespace trovalen::shell
