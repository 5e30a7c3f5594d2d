// The application scheme: the embedded interface files served to the windows as
// "trovalen://localhost/<key>". The scheme is secure (pages count as a secure context) and
// CORS-enabled (module scripts load from it); it must be registered before the application
// object exists.
#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace trovalen::shell {

void register_app_scheme();

class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace trovalen::shell
