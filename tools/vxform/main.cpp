// vxform: converts stored forms and settings files between the binary component stream
// and its text form, and dumps them for reading.
//
//   vxform totext FILE [OUT]   binary stream -> text (to OUT or standard output)
//   vxform tobin FILE OUT      text -> binary stream
//   vxform dump FILE           text view of a binary or text file, with nested streams
//                              (such as the printer data inside a report) decoded
//
// Input larger than kMaxStoredFileSize is refused (no stored form comes near it). Any failure,
// including a failed write to standard output, ends with one line on standard error,
// "vxform: FILE: reason", and exit status 1; bad arguments end with the usage and status 2.
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "platform/core/AtomicFile.h"
#include "platform/core/StreamText.h"

using namespace vx;

namespace {

int Usage() {
  std::cerr << "usage: vxform totext FILE [OUT]\n"
               "       vxform tobin FILE OUT\n"
               "       vxform dump FILE\n";
  return 2;
}

std::string AsText(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Standard output may be a full disk or a closed pipe: the text must have left the process
// before success is reported.
void FlushStandardOutput() {
  std::cout.flush();
  if (!std::cout) throw EWriteError("cannot write to standard output");
}

void WriteText(const std::string& text, const char* out) {
  if (!out) {
    std::cout << text;
    FlushStandardOutput();
    return;
  }
  WriteFileBytes(FromUtf8(out), std::span<const uint8_t>(
                                    reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int Run(int argc, char** argv) {
  const std::string command = argv[1];
  const TBytes input = ReadFileBytes(FromUtf8(argv[2]));
  // Said plainly: neither reader would name the real cause (a FIFO nobody writes to reads as
  // empty too).
  if (input.empty()) throw EReadError("the file is empty");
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
    FlushStandardOutput();
  } else {
    return Usage();
  }
  return 0;
}

// The error as one line, whatever the file name or the message holds.
int Fail(const char* file, std::string message) {
  std::string line = std::string("vxform: ") + file + ": " + message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << line << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(argv[2], "not enough memory");
  } catch (const std::exception& e) {
    return Fail(argv[2], e.what());
  } catch (...) {
    return Fail(argv[2], "unexpected error");
  }
}
