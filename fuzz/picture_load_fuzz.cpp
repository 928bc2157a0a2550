// libFuzzer target for picture loading. The first byte picks the reader (BMP, JPEG, PNG, GIF,
// ICO, SVG or the recorded-page file), the rest is the file. Whatever a reader accepts must
// be a picture within the limits; a recorded page that reads must write back and read again
// to the same bytes.
#include <QImage>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzGui.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PageFile.h"
#include "platform/graphics/Picture.h"

using namespace vx;

namespace {
constexpr size_t kFuzzPixelBytes = size_t{64} << 20;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartOffscreenGui(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> body(data + 1, size - 1);
  static const char* const raster[] = {"bmp", "jpeg", "png", "gif", "ico"};
  const unsigned pick = data[0] % 7;
  try {
    if (pick < 5) {
      TBitmap bmp;
      bmp.LoadFromBytes(body, raster[pick], kFuzzPixelBytes);
      if (bmp.Empty() || size_t(bmp.Image().sizeInBytes()) > kFuzzPixelBytes) std::abort();
    } else if (pick == 5) {
      // SVG pictures come from files: the loader's own path, size check included.
      static const std::string path = [] {
        static std::string p = "/tmp/vx-picture-fuzz-" + std::to_string(getpid()) + ".svg";
        atexit([] { unlink(p.c_str()); });
        return p;
      }();
      FILE* f = fopen(path.c_str(), "wb");
      if (!f) return 0;
      fwrite(body.data(), 1, body.size(), f);
      fclose(f);
      TPicture picture;
      picture.LoadFromFile(FromQString(QString::fromStdString(path)));
      if (!picture.Metafile()) std::abort();
    } else {
      const TMetafile page = DecodePage(body);
      const std::vector<uint8_t> again = EncodePage(page);
      if (EncodePage(DecodePage(again)) != again) std::abort();
    }
  } catch (const EInvalidGraphic&) {
  } catch (const EFOpenError&) {
  }
  return 0;
}
