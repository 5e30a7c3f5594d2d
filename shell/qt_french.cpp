#include "shell/qt_french.h"

#include "base/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace trovalen::shell {

namespace {
constexpr auto qt_french_log = logging::logger<"trovalen_app">;
}  // namespace

std::unique_ptr<QTranslator> install_qt_french() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_fr"), folder)) {
    qt_french_log().warn("traductions de Qt introuvables dans {} : les fenêtres de fichiers restent en anglais",
                         folder.toStdString());
    return nullptr;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

}  // namespace trovalen::shell
