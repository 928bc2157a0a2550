// vxform: converts stored forms and settings files between the binary component stream
// and its text form, and dumps them for reading.
//
//   vxform totext FILE [OUT]   binary stream -> text (to OUT or standard output)
//   vxform tobin FILE OUT      text -> binary stream
//   vxform dump FILE           text view of a binary or text file, with nested streams
//                              (such as the printer data inside a report) decoded
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/core/StreamText.h"

namespace {

int Usage() {
  std::cerr << "usage: vxform totext FILE [OUT]\n"
               "       vxform tobin FILE OUT\n"
               "       vxform dump FILE\n";
  return 2;
}

std::string AsText(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void WriteText(const std::string& text, const char* out) {
  if (!out) {
    std::cout << text;
    return;
  }
  WriteFileBytes(FromUtf8(out), std::span<const uint8_t>(
                                    reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  try {
    const TBytes input = ReadFileBytes(FromUtf8(argv[2]));
    if (command == "totext" && (argc == 3 || argc == 4)) {
      if (!IsBinaryComponentStream(input)) throw EReadError("Not a binary component stream");
      WriteText(ComponentStreamToText(input), argc == 4 ? argv[3] : nullptr);
    } else if (command == "tobin" && argc == 4) {
      WriteFileBytes(FromUtf8(argv[3]), ComponentTextToStream(AsText(input)));
    } else if (command == "dump" && argc == 3) {
      const TBytes bytes =
          IsBinaryComponentStream(input) ? input : ComponentTextToStream(AsText(input));
      std::cout << "// " << argv[2] << ": " << bytes.size() << " bytes as a binary stream\n"
                << ComponentStreamToText(bytes, true);
    } else {
      return Usage();
    }
  } catch (const Exception& e) {
    std::cerr << "vxform: " << argv[2] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
