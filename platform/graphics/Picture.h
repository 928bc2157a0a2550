// Pictures a canvas can draw: raster bitmaps (any format Qt's readers decode) and recorded
// vector pages (TMetafile, Metafile.h). TPicture loads a file into the right kind by its
// extension.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include "platform/core/Types.h"

class QByteArray;
class QImage;

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  // Natural size: pixels for a bitmap, reference-device pixels for a metafile.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
};

// A raster picture held as a QImage (implicitly shared, so copies are cheap).
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  ~TBitmap() override;

  int Width() const override;
  int Height() const override;
  bool Empty() const override;
  std::unique_ptr<TGraphic> Clone() const override;

  // A new white image of the given size (an empty one for a zero or negative size).
  void SetSize(int width, int height);
  // Reads BMP, JPEG, PNG, GIF, ICO and whatever else Qt's readers know, with an allocation
  // limit so a hostile header cannot make us allocate gigabytes. Throws EFOpenError when the
  // file cannot be read, EInvalidGraphic when it is not a picture.
  void LoadFromFile(const String& fileName);
  // The same from bytes in memory (format: the reader's name such as "png"; empty: by content),
  // decoding no more than maxBytes of pixels. Throws EInvalidGraphic.
  void LoadFromBytes(std::span<const uint8_t> bytes, const char* format = "",
                     size_t maxBytes = size_t(AllocationLimitMB) << 20);
  // Writes by extension (temporary file, then rename); throws EFCreateError on failure.
  void SaveToFile(const String& fileName) const;
  void Assign(const TBitmap& source);

  const QImage& Image() const;
  // Replaces the pixels (and so drops Jpeg).
  void SetImage(const QImage& image);
  // The JPEG file the pixels were decoded from, as long as they are exactly its pixels: kept
  // by LoadFromFile and LoadFromBytes for a JPEG that needed no turning, dropped by anything
  // that sets other pixels (SetSize, SetImage, loading something else). Empty otherwise.
  // Copies of the bitmap, and the drawings made of it, share these bytes.
  const QByteArray& Jpeg() const;

  // Largest picture the readers may decode, in megabytes.
  static constexpr int AllocationLimitMB = 256;

 private:
  std::unique_ptr<QImage> image_;
  std::unique_ptr<QByteArray> jpeg_;
};

class TMetafile;

// A picture of any kind, loaded from a file.
class TPicture {
 public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // By extension, case-insensitive: .bmp .dib .jpg .jpeg .jpe .png .gif .ico .cur .tif .tiff
  // .webp become a TBitmap; .svg and recorded pages (.vxpage, PageFile.h) become a TMetafile
  // (kept as vector). Any other extension throws EInvalidGraphic; a missing or unreadable file
  // throws EFOpenError and a damaged one EInvalidGraphic, and the picture stays unchanged.
  void LoadFromFile(const String& fileName);
  void Assign(const TPicture& source);
  void Clear();

  // nullptr while empty.
  const TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(const TGraphic* graphic);
  // The graphic as a bitmap or a metafile, nullptr when it is the other kind (or empty).
  const TBitmap* Bitmap() const;
  const TMetafile* Metafile() const;
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

 private:
  std::unique_ptr<TGraphic> graphic_;
};
