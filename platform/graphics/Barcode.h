// Barcodes and two-dimensional codes on a canvas: JAN/EAN-13 and EAN-8, UPC-A, Code 128,
// GS1-128, Code 39, NW-7 (Codabar), ITF, QR code and the Japan Post customer barcode.
//
// EncodeBarcode checks the data strictly first (the encoder behind it would quietly pad a
// short JAN with zeros, fold lower case and pass a wrong GS1 check digit), computes the
// check digits and gives the symbol as filled rectangles in module units plus the
// human-readable text lines; DrawBarcode puts that into a rectangle of a canvas as vector
// rectangles and real text, so a symbol stays sharp on screen, in a PDF and on paper.
//
// The customer barcode follows Japan Post's published rules: CustomerBarcodeData makes its
// data from a postal code and the part of the address after the town name; the encoder cuts
// the data at 20 characters, fills it up with the control code CC4 and adds the start code,
// the modulo-19 check digit and the stop code.
#pragma once
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

class TCanvas;

namespace vx {

// The kinds of symbol. The names are also those a list-report column stores.
enum TBarcodeKind {
  bcNone,      // no symbol (a column shows its text)
  bcEan13,     // JAN/EAN-13: 12 digits, or 13 with the check digit
  bcEan8,      // JAN/EAN-8: 7 digits, or 8 with the check digit
  bcUpcA,      // UPC-A: 11 digits, or 12 with the check digit
  bcCode128,   // Code 128: printable ASCII
  bcGs1_128,   // GS1-128: application identifiers in parentheses, "(01)04912345123459(10)A1"
  bcCode39,    // Code 39: 0-9, A-Z, space and - . $ / + %
  bcCodabar,   // NW-7: start and stop character A-D around 0-9 and - $ : / . +
  bcItf,       // ITF (GTIN-14): 13 digits, or 14 with the check digit
  bcQrCode,    // QR code: any text
  bcCustomer   // Japan Post customer barcode: postal code (7 digits) and address number part
};

enum TQrLevel { qrL, qrM, qrQ, qrH };

struct TBarcodeOptions {
  // Human-readable text under the bars, for the kinds that have one (not QR, not the
  // customer barcode).
  bool ShowText = true;
  // QR error-correction level.
  TQrLevel QrLevel = qrM;
  // QR: text that Shift_JIS can hold is encoded in Kanji mode (two bytes a character), as
  // Japanese readers expect; off, the text goes as UTF-8 bytes with its ECI marker.
  bool QrKanji = true;
};

// Data that the kind cannot encode; the message names the kind and the data.
class EBarcodeError : public Exception {
  using Exception::Exception;
};

struct TBarcodeBar {
  double X = 0, Y = 0, Width = 0, Height = 0;  // modules, y downwards
};
struct TBarcodeText {
  double X = 0;         // modules: the centre of the text
  double Baseline = 0;  // modules, from the top of the symbol
  double Size = 0;      // the height of the characters in modules
  String Text;
};

struct TBarcodeSymbol {
  TBarcodeKind Kind = bcNone;
  String Data;       // what was encoded, check digits included
  double Width = 0;  // modules, quiet zones included
  double Height = 0;
  std::vector<TBarcodeBar> Bars;
  std::vector<TBarcodeText> Texts;
  // The bars keep their proportions when fitted (QR, customer barcode), instead of taking
  // the box's width and height.
  bool FixedRatio = false;
};

// The kind's name in messages ("JAN/EAN-13", "NW-7", ...).
String BarcodeKindName(TBarcodeKind Kind);

// Checks the data and encodes it; EBarcodeError when it cannot be encoded as the kind.
TBarcodeSymbol EncodeBarcode(TBarcodeKind Kind, const String& Data,
                             const TBarcodeOptions& Options = {});

// The customer barcode's data: the postal code's seven digits, then the number part of the
// address (the part after the town name). Address is that part; with Town given, Address may
// be the whole address and only what follows the town name in it is read. Full-width
// characters are read as their ASCII forms. EBarcodeError when the postal code is not seven
// digits.
String CustomerBarcodeData(const String& PostalCode, const String& Address,
                           const String& Town = {});

// The customer barcode's 23 codes (start, 20 data codes, check digit, stop) as values 0-9
// (digits), 10 (hyphen), 11-18 (CC1-CC8); start and stop are -1 and -2. Data is what
// CustomerBarcodeData gives, cut at 20 characters and padded with CC4 here.
std::vector<int> CustomerBarcodeCodes(const String& Data);

// Draws the symbol into Box (logical units of the canvas): a linear symbol takes the box's
// width and its bars the height the text leaves; QR and the customer barcode keep their
// proportions, as large as the box allows, centred in it. Bars and text take Color; the
// text takes the canvas's font name. The canvas's font, brush and mapping are left as found.
void DrawBarcode(TCanvas& Canvas, const TRect& Box, const TBarcodeSymbol& Symbol,
                 TColor Color = clBlack);

}  // namespace vx
