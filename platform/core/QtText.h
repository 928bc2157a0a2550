// Text between the platform's String (UTF-16) and Qt's QString. For platform code only:
// component headers never see Qt.
#pragma once
#include <QString>

#include "platform/core/Types.h"

namespace vx {

inline QString ToQString(StringView s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
inline String FromQString(const QString& s) { return s.toStdU16String(); }

}  // namespace vx
