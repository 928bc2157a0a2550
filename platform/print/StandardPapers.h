// The device-mode numbers of the standard paper sizes, and how queue papers map onto them:
// by the queue's keyword first (PPD PageSize names, IPP/PWG media names), then by size.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "platform/core/Types.h"

namespace vx {

struct TStandardPaper {
  uint16_t Number;
  int Width, Height;      // portrait, tenths of a millimetre
  const char* PpdName;    // the PPD PageSize keyword
  const char* PwgName;    // the IPP/PWG self-describing media name
  const char16_t* Label;  // the name our own printers show
};

// The standard paper of a device-mode number, or nullptr.
const TStandardPaper* StandardPaperByNumber(uint16_t number);
// The standard paper for a queue keyword (PPD or PWG name; a ".Fullbleed"-like suffix is not
// stripped: a borderless variant is another paper). nullptr when the keyword is unknown.
const TStandardPaper* StandardPaperByKeyword(std::string_view keyword);
// The standard paper of that portrait size within 1 mm, or nullptr.
const TStandardPaper* StandardPaperBySize(int width, int height);

}  // namespace vx
