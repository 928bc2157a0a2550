// The PDF writer's object layer: what a part of the writer (a font, an image, a page) needs to
// put its objects into the file. Object numbers are handed out by the document; an object can
// be reserved first (so that a page can name a font before the font is written) and written
// later, once. Knows nothing of Qt or of recorded pages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::pdf {

class TObjectWriter {
 public:
  virtual ~TObjectWriter() = default;
  // A new object number, to be written exactly once before the document ends.
  virtual uint32_t Reserve() = 0;
  // Writes object num with the given body: a dictionary, array, number or string in PDF
  // syntax ("<< /Type /Font ... >>").
  virtual void WriteObject(uint32_t num, std::string_view body) = 0;
  // Writes object num as a stream. dict holds the dictionary's entries without << >>, /Length
  // and /Filter (the writer adds them). With compress the data is deflated (/FlateDecode);
  // without, it is written as it is (data already compressed, e.g. JPEG, names its own
  // /Filter in dict).
  virtual void WriteStream(uint32_t num, std::string_view dict, std::vector<uint8_t> data,
                           bool compress) = 0;
};

// "(text)" as a PDF literal string with the characters ( ) \ escaped and bytes outside
// printable ASCII written as octal escapes.
std::string LiteralString(std::string_view bytes);
// A name token ("/Name") with characters outside the regular set written as #xx.
std::string Name(std::string_view name);
// A real number in the shortest form that keeps 1/1000 of a unit ("12.5", "-0.003", "0").
std::string Number(double v);

}  // namespace vx::pdf
