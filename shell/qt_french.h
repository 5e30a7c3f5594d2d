// Qt's own texts in French, as the rest of the program speaks: the file dialogs' labels and
// buttons ("Regarder dans", "Nom de fichier", "Ouvrir", "Annuler"), taken from the translations
// that come with Qt on the system.
#pragma once

#include <QTranslator>
#include <memory>

namespace trovalen::shell {

// Loads Qt's French translations and installs them on the running application; they stay while
// the returned translator lives. Null (and a warning in the log) when the system has none: the
// dialogs then keep Qt's English.
[[nodiscard]] std::unique_ptr<QTranslator> install_qt_french();

}  // namespace trovalen::shell
