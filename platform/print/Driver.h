// What a print queue offers (its "driver"), and the driver behaviour every backend shares:
// the default device mode, merging and validating an image, page metrics and the resolved
// settings a job is printed with. A backend only describes its queue as TDriverCaps; the
// rules live here once, so the CUPS queues, the built-in PDF printer and the test printers
// validate alike.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "platform/core/Types.h"
#include "platform/print/DevMode.h"

namespace vx {

struct TPaper {
  uint16_t Number = 0;
  String Name;            // as the queue shows it; at most 64 code units in the paper lists
  int Width = 0;          // portrait, tenths of a millimetre
  int Height = 0;
  // Unprintable strips of the portrait sheet, tenths of a millimetre.
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  std::string Key;        // the queue's keyword (PPD PageSize choice / IPP media); empty for a user form
  bool UserForm = false;  // a form of the shared forms database
};

struct TBin {
  uint16_t Number = 0;
  String Name;      // at most 24 code units in the source lists
  std::string Key;  // the queue's InputSlot choice / IPP media-source; empty: the queue decides
};

struct TResolution {
  int X = 0, Y = 0;  // dots per inch
  std::string Key;   // the queue's Resolution choice, e.g. "600dpi" or "600x1200dpi"
};

// A further queue option shown in the document-properties dialog and kept in the image's
// driver-private part (e.g. a PPD "MediaType" or "print-quality").
struct TDriverOption {
  struct TChoice {
    std::string Key;
    String Label;
  };
  std::string Key;
  String Label;
  std::vector<TChoice> Choices;
  std::string Default;
};

struct TDriverCaps {
  String DriverName;  // shown as the "driver" by the printer object
  String PortName;    // shown as the "port" (a device URI, a folder, ...)
  uint16_t DriverVersion = 0x0100;
  // The dmFields this driver declares: fields outside it are neither taken from an input
  // image nor reported.
  uint32_t Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE |
                    DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                    DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME;
  std::vector<TPaper> Papers;  // driver order; user forms already appended by the print system
  std::vector<TBin> Bins;
  std::vector<TResolution> Resolutions;  // first entry is the default
  uint16_t DefaultPaper = DMPAPER_A4;
  uint16_t DefaultBin = DMBIN_AUTO;
  bool ColorCapable = true;
  bool DefaultColor = true;
  bool DuplexCapable = false;
  int MaxCopies = 999;
  // Custom sizes (paper 256 with dmPaperWidth/dmPaperLength) and their limits, 0.1 mm.
  bool CustomSizes = true;
  int MinCustom = 100, MaxCustomWidth = 10000, MaxCustomHeight = 30000;
  int CustomMargin = 0;  // unprintable strip of a custom size, every side
  int BitsPerPixelColor = 24, BitsPerPixelMono = 1, Planes = 1;
  std::vector<TDriverOption> Options;

  const TPaper* PaperByNumber(int number) const;
  const TBin* BinByNumber(int number) const;
};

// The settings an image resolves to under a driver, after validation.
struct TResolvedSettings {
  TPaper Paper;  // for a custom size: Number 256, the size, Key empty
  bool Landscape = false;
  TBin Bin;  // Number 0 when the driver lists no sources
  TResolution Resolution;
  int Copies = 1;
  bool Collate = false;
  bool Color = true;
  int Duplex = DMDUP_SIMPLEX;
  int Scale = 100;
  std::map<std::string, std::string> Options;  // the driver-private options
};

// Page metrics in device dots, as GetDeviceCaps reports them.
struct TPageMetrics {
  int LogPixelsX = 0, LogPixelsY = 0;          // LOGPIXELSX 88, LOGPIXELSY 90
  int PhysicalWidth = 0, PhysicalHeight = 0;   // PHYSICALWIDTH 110, PHYSICALHEIGHT 111
  int HorzRes = 0, VertRes = 0;                // HORZRES 8, VERTRES 10
  int PhysicalOffsetX = 0, PhysicalOffsetY = 0;  // PHYSICALOFFSETX 112, PHYSICALOFFSETY 113
  int BitsPixel = 0, Planes = 0;               // BITSPIXEL 12, PLANES 14
};

// The driver's default image for a printer.
std::vector<uint8_t> DriverDefaultDevMode(StringView printer, const TDriverCaps& caps);

// Merges an input image into the driver's settings the way DocumentProperties with
// DM_IN_BUFFER | DM_OUT_BUFFER does:
//  - the base is the driver's defaults, overlaid with the options of the input's private part
//    when it is ours (so the driver part carries the last validated choices);
//  - every field flagged in the input's dmFields and declared by the driver is validated and
//    taken; an unknown paper or source, an orientation other than 1/2, a colour the driver
//    cannot print are refused and the base value stays; copies are clamped to 1..MaxCopies;
//  - the output is a whole image of this driver: dmFields is the driver's declared set.
// Returns false (and leaves `out` alone) for a malformed input; `error` then says why.
bool MergeDevMode(StringView printer, const TDriverCaps& caps, const uint8_t* in, size_t inSize,
                  std::vector<uint8_t>& out, std::string* error);

// The whole image (standard part and our private part) for resolved settings.
std::vector<uint8_t> EncodeDevMode(StringView printer, const TDriverCaps& caps,
                                   const TResolvedSettings& s);

// The settings of a (valid) image under a driver; an invalid image resolves to the defaults.
TResolvedSettings ResolveDevMode(const TDriverCaps& caps, const uint8_t* image, size_t size);

// Page metrics of resolved settings (orientation applied: landscape swaps the axes and
// rotates the margins with the sheet).
TPageMetrics ComputePageMetrics(const TDriverCaps& caps, const TResolvedSettings& s);

}  // namespace vx
