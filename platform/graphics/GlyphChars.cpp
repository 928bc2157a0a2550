/*
 * Builds the reverse character map of a face once and keeps it for the whole process, keyed by
 * face identity. It also owns the single mutex that serialises face-engine queries.
 */
#include "platform/graphics/GlyphChars.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <mutex>

namespace vx {

TReverseCmap::TReverseCmap(const QRawFont& face) {
  // Reading the table goes through the face's engine; CmapOf holds FaceQueryMutex around this
  // construction.
  const QByteArray cmap = face.fontTable("cmap");
  Parse(reinterpret_cast<const uint8_t*>(cmap.constData()), size_t(cmap.size()));
}

std::mutex& FaceQueryMutex() {
  static std::mutex mu;
  return mu;
}

const TReverseCmap& CmapOf(const QRawFont& face) {
  std::mutex& mu = FaceQueryMutex();
  static std::map<QString, std::unique_ptr<TReverseCmap>> cache;
  // Faces with equal family, style name, weight and style share one entry, whatever their pixel
  // size.
  const QString key = face.familyName() + u'|' + face.styleName() + u'|' +
                      QString::number(face.weight()) + u'|' + QString::number(int(face.style()));
  std::lock_guard lock(mu);
  // Entries are never removed, so the returned reference stays valid for the rest of the program.
  auto& slot = cache[key];
  if (!slot) slot = std::make_unique<TReverseCmap>(face);
  return *slot;
}

}  // namespace vx
