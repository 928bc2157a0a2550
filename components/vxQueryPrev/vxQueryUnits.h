// The unit of the list report's fonts.
#pragma once
#include <cmath>

#include "platform/graphics/Graphics.h"

namespace vx::query {

// The report's fonts carry heights in tenths of a millimetre: a new font's height is converted
// from its own resolution, and 254 units per inch make point sizes convert to that unit.
inline void ToReportUnits(TFont& F) {
  const int h = F.Height();
  const int p = F.PixelsPerInch();
  F.SetHeight(static_cast<int>(std::trunc(static_cast<double>(h * 254) / p)));
  F.SetPixelsPerInch(254);
}

}  // namespace vx::query
