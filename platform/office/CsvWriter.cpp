// The sheet as CSV text: RFC 4180 lines in UTF-8 with a byte-order mark or in Shift_JIS.
#include <cstdio>

#include "platform/core/AtomicFile.h"
#include "platform/core/Encoding.h"
#include "platform/core/Exceptions.h"
#include "platform/office/Sheet.h"

using namespace vx;
using namespace vx::office;

namespace {

// Quotes a cell only when it holds a comma, double quote, CR or LF, and doubles each quote inside:
// a"b becomes "a""b". A plain cell, spaces included, goes out unchanged.
String Field(const String& Text) {
  if (Text.find_first_of(u",\"\r\n") == String::npos) return Text;
  String out = u"\"";
  for (char16_t c : Text) {
    if (c == u'"') out.push_back(u'"');
    out.push_back(c);
  }
  out.push_back(u'"');
  return out;
}

}  // namespace

std::string vx::office::CsvBytes(const TSheet& Sheet, TCsvEncoding Encoding) {
  // The UTF-8 byte-order mark; Shift_JIS output has no prefix.
  std::string out = Encoding == TCsvEncoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
  for (size_t r = 0; r < Sheet.Rows.size(); ++r) {
    const std::vector<TSheetCell>& row = Sheet.Rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += ',';
      const String field = Field(row[c].Text);
      if (Encoding == TCsvEncoding::Utf8Bom) {
        out += EncodeUtf8(field);
        continue;
      }
      const size_t bad = FindNonShiftJis(field);
      if (bad != String::npos) {
        // A high surrogate with a unit after it is reported as one code point (D83D DE00 as
        // U+1F600), along with the 1-based row and column and the whole cell.
        const bool pair = bad + 1 < field.size() && field[bad] >= 0xD800 && field[bad] <= 0xDBFF;
        const String one = field.substr(bad, pair ? 2 : 1);
        const unsigned cp = pair ? 0x10000 + ((one[0] - 0xD800u) << 10) + (one[1] - 0xDC00u) : one[0];
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", cp);
        throw EConvertError("Shift_JIS で表せない文字「" + EncodeUtf8(one) + "」(" + code + ") が " +
                            std::to_string(r + 1) + " 行 " + std::to_string(c + 1) + " 列目「" +
                            EncodeUtf8(row[c].Text) + "」にあります．UTF-8 で書き出してください．　　");
      }
      out += EncodeShiftJis(field);
    }
    // Each row, the last one included, ends with CRLF.
    out += "\r\n";
  }
  return out;
}

void vx::office::WriteCsv(const TSheet& Sheet, const String& FileName, TCsvEncoding Encoding) {
  // The whole text is built first, so a character Shift_JIS cannot hold throws before the file is
  // touched.
  const std::string bytes = CsvBytes(Sheet, Encoding);
  WriteFileReplacing(ToUtf8(FileName),
                     TFileContent(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}
