#pragma once

// Texts between the system and Qt: the system's are Windows-1252 bytes, Qt's are UTF-16. The
// layers on Qt (the GUI and the printer) share these, privately.

#include "runtime/text.h"

#include <QString>

#include <string>
#include <string_view>

namespace qt {

inline QString fromW1252(std::string_view w1252) { return QString::fromStdU16String(rt::toUtf16(w1252)); }

inline std::string toW1252(const QString& text) { return rt::fromUtf16(text.toStdU16String()); }

}  // namespace qt
