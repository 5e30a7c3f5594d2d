// UTF-8 text of the application as Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace trovalen::shell {

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace trovalen::shell
