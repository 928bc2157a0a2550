// Barcodes: strict checks and check digits here, symbol encoding by libzint (vector output),
// the customer barcode of Japan Post encoded here (libzint refuses data longer than 20
// characters where Japan Post's rules cut it), and the drawing onto a canvas.
#include "platform/graphics/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/graphics/Canvas.h"

namespace vx {

namespace {

[[noreturn]] void Fail(TBarcodeKind Kind, const String& Data, const std::string& Why) {
  throw EBarcodeError("Invalid " + ToUtf8(BarcodeKindName(Kind)) + " data \"" + ToUtf8(Data) +
                      "\": " + Why);
}

bool AllDigits(StringView s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The GTIN check digit (JAN, EAN, UPC, ITF-14, GS1 AI 01): weights 3 and 1 from the right.
char16_t GtinCheck(StringView body) {
  int sum = 0, weight = 3;
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    sum += (*it - u'0') * weight;
    weight = 4 - weight;
  }
  return char16_t(u'0' + (10 - sum % 10) % 10);
}

// A GTIN of BodyLength digits plus the check digit, given with or without it: the digits
// with the check digit.
String CheckedGtin(TBarcodeKind Kind, const String& Data, size_t BodyLength) {
  if (!AllDigits(Data)) Fail(Kind, Data, "only the digits 0-9 are allowed");
  if (Data.size() != BodyLength && Data.size() != BodyLength + 1)
    Fail(Kind, Data,
         "the data must be " + std::to_string(BodyLength) + " digits, or " +
             std::to_string(BodyLength + 1) + " with the check digit (it has " +
             std::to_string(Data.size()) + ")");
  const String body = Data.substr(0, BodyLength);
  const char16_t check = GtinCheck(body);
  if (Data.size() == BodyLength + 1 && Data.back() != check)
    Fail(Kind, Data,
         std::string("wrong check digit ") + char(Data.back()) + ", it should be " + char(check));
  return body + check;
}

// Every character of Part (Data or a part of it) is one of Allowed.
void CheckCharacters(TBarcodeKind Kind, const String& Data, StringView Part, StringView Allowed,
                     const std::string& Described) {
  for (char16_t c : Part)
    if (Allowed.find(c) == StringView::npos)
      Fail(Kind, Data, "the character '" + ToUtf8(String(1, c)) + "' is not allowed (" +
                           Described + ")");
}

// GS1-128: "(AI)value" pairs. The GTIN of AI 01 (and 02) is checked here; libzint checks the
// rest and only warns about a wrong check digit, which is made an error below.
void CheckGs1(const String& Data) {
  if (Data.empty() || Data[0] != u'(')
    Fail(bcGs1_128, Data, "the data must start with an application identifier in parentheses");
  for (char16_t c : Data)
    if (c < 0x20 || c > 0x7E) Fail(bcGs1_128, Data, "only printable ASCII characters are allowed");
  for (StringView ai : {StringView(u"(01)"), StringView(u"(02)")}) {
    const size_t at = Data.find(ai);
    if (at == String::npos) continue;
    const String gtin = Data.substr(at + 4, 14);
    if (gtin.size() != 14 || !AllDigits(gtin))
      Fail(bcGs1_128, Data, "the GTIN after " + ToUtf8(ai) + " must be 14 digits");
    if (gtin.back() != GtinCheck(StringView(gtin).substr(0, 13)))
      Fail(bcGs1_128, Data,
           "wrong check digit in the GTIN after " + ToUtf8(ai) + ", it should be " +
               char(GtinCheck(StringView(gtin).substr(0, 13))));
  }
}

struct TZintDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

TBarcodeSymbol EncodeWithZint(TBarcodeKind Kind, const String& Shown, const String& Input,
                              const TBarcodeOptions& Options) {
  std::unique_ptr<zint_symbol, TZintDeleter> z(ZBarcode_Create());
  if (!z) throw EBarcodeError("Out of memory for a barcode");
  z->warn_level = WARN_FAIL_ALL;  // a warning means the symbol is not what was asked for
  z->show_hrt = Options.ShowText ? 1 : 0;
  z->input_mode = DATA_MODE;
  switch (Kind) {
    case bcEan13:
    case bcEan8: z->symbology = BARCODE_EANX; break;
    case bcUpcA: z->symbology = BARCODE_UPCA; break;
    case bcCode128: z->symbology = BARCODE_CODE128; break;
    case bcGs1_128:
      z->symbology = BARCODE_GS1_128;
      z->input_mode = GS1_MODE | GS1PARENS_MODE;
      break;
    case bcCode39: z->symbology = BARCODE_CODE39; break;
    case bcCodabar: z->symbology = BARCODE_CODABAR; break;
    case bcItf: z->symbology = BARCODE_C25INTER; break;
    case bcQrCode:
      z->symbology = BARCODE_QRCODE;
      z->input_mode = UNICODE_MODE;
      z->option_1 = int(Options.QrLevel) + 1;
      if (!Options.QrKanji) z->eci = 26;  // UTF-8
      break;
    default: Fail(Kind, Shown, "this kind is not encoded by the symbol encoder");
  }
  const std::string bytes = ToUtf8(Input);
  int rc = ZBarcode_Encode_and_Buffer_Vector(
      z.get(), reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), 0);
  // Text that Shift_JIS holds goes into a QR code in Kanji mode without an ECI marker, as
  // Japanese readers expect; libzint warns about that one case, which is what was asked for.
  const bool kanjiNote = Kind == bcQrCode && rc == ZINT_ERROR_NONCOMPLIANT &&
                         std::strstr(z->errtxt, " 543:") != nullptr;
  if (kanjiNote) {
    ZBarcode_Clear(z.get());
    z->warn_level = WARN_DEFAULT;
    rc = ZBarcode_Encode_and_Buffer_Vector(
        z.get(), reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), 0);
    if (rc == ZINT_WARN_NONCOMPLIANT && std::strstr(z->errtxt, " 543:")) rc = 0;
  }
  if (rc != 0 || !z->vector) {
    std::string why = z->errtxt;
    // libzint prefixes its messages with a number ("Error 541: ..."): keep the text only.
    if (const size_t colon = why.find(": ");
        (why.rfind("Error ", 0) == 0 || why.rfind("Warning ", 0) == 0) && colon != std::string::npos)
      why = why.substr(colon + 2);
    if (why.empty()) why = "the encoder refused it";
    Fail(Kind, Shown, why);
  }
  TBarcodeSymbol s;
  s.Kind = Kind;
  s.FixedRatio = Kind == bcQrCode;
  // libzint's vector units are half a module; everything here is in modules.
  const double k = 1.0 / 2.0;
  s.Width = z->vector->width * k;
  s.Height = z->vector->height * k;
  for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next)
    if (r->colour == -1 || r->colour == 7)
      s.Bars.push_back({r->x * k, r->y * k, r->width * k, r->height * k});
  for (const zint_vector_string* t = z->vector->strings; t; t = t->next) {
    TBarcodeText text;
    text.Text = FromUtf8(std::string(reinterpret_cast<const char*>(t->text), size_t(t->length)));
    // Centre, left-aligned (1) or right-aligned (2) at x; the width is libzint's estimate.
    text.X = t->x * k + (t->halign == 1 ? t->width * k / 2 : t->halign == 2 ? -t->width * k / 2 : 0);
    text.Baseline = t->y * k;
    text.Size = t->fsize * k;
    s.Texts.push_back(std::move(text));
  }
  return s;
}

// Japan Post customer barcode ------------------------------------------------------------

// The three bars of each code: F a long bar, A a semi-long bar upwards, D a semi-long bar
// downwards, T a timing bar. Codes 0-9 are the digits, 10 the hyphen, 11-18 CC1-CC8.
constexpr const char* kCustomerBars[19] = {
    "FTT", "FFT", "FDA", "DFA", "FAD", "FTF", "DAF", "AFD", "ADF", "TFF",
    "TFT", "DAT", "DTA", "ADT", "TDA", "ATD", "TAD", "TTF", "FFF"};
constexpr int kCC1 = 11, kCC4 = 14;

// Letters are a control code and a digit: A-J CC1 0-9, K-T CC2 0-9, U-Z CC3 0-5.
void AppendCustomerChar(char16_t c, std::vector<int>& codes) {
  if (c >= u'0' && c <= u'9') codes.push_back(c - u'0');
  else if (c == u'-') codes.push_back(10);
  else {
    const int i = c - u'A';
    codes.push_back(kCC1 + i / 10);
    codes.push_back(i % 10);
  }
}

TBarcodeSymbol EncodeCustomer(const String& Data) {
  if (Data.size() < 7 || !AllDigits(StringView(Data).substr(0, 7)))
    Fail(bcCustomer, Data, "the data must start with the seven digits of the postal code");
  CheckCharacters(bcCustomer, Data, Data, u"0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                  "0-9, A-Z and the hyphen");
  const std::vector<int> codes = CustomerBarcodeCodes(Data);
  TBarcodeSymbol s;
  s.Kind = bcCustomer;
  s.FixedRatio = true;
  // The 10-point symbol's proportions in units of a bar's width (0.6 mm): bars 1 wide at a
  // pitch of 2, a long bar 6 high, a timing bar 2 high in its middle.
  std::vector<const char*> bars;
  for (int c : codes) bars.push_back(c == -1 ? "FD" : c == -2 ? "DF" : kCustomerBars[c]);
  double x = 0;
  for (const char* group : bars)
    for (const char* b = group; *b; ++b, x += 2) {
      const double top = (*b == 'F' || *b == 'A') ? 0 : 2;
      const double bottom = (*b == 'F' || *b == 'D') ? 6 : 4;
      s.Bars.push_back({x, top, 1, bottom - top});
    }
  s.Width = x - 1;
  s.Height = 6;
  // The data as encoded: what the 20 places kept of it (a letter takes two).
  String shown;
  size_t places = 0;
  for (char16_t c : Data) {
    places += (c >= u'A' && c <= u'Z') ? 2 : 1;
    if (places > 20) break;
    shown += c;
  }
  s.Data = shown;
  return s;
}

// Full-width ASCII as ASCII, the ideographic space as a space.
char16_t Narrow(char16_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return char16_t(c - 0xFF01 + 0x21);
  if (c == 0x3000) return u' ';
  return c;
}

bool IsHyphenLike(char16_t c) {
  return c == u'-' || c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013 || c == 0x2014 ||
         c == 0x2015 || c == 0x2212 || c == 0xFF70;
}

int KanjiDigit(char16_t c) {
  static const StringView digits = u"〇一二三四五六七八九";
  const size_t at = digits.find(c);
  return at == StringView::npos ? -1 : int(at);
}
int KanjiUnit(char16_t c) { return c == u'十' ? 10 : c == u'百' ? 100 : c == u'千' ? 1000 : 0; }

// A run of kanji numerals as digits: "十一" 11, "二十三" 23, "百五" 105, "一〇三" 103.
String KanjiNumber(StringView run) {
  const bool positional = std::none_of(run.begin(), run.end(), [](char16_t c) { return KanjiUnit(c) != 0; });
  if (positional) {
    String out;
    for (char16_t c : run) out += char16_t(u'0' + KanjiDigit(c));
    return out;
  }
  int total = 0, digit = -1;
  for (char16_t c : run) {
    if (const int unit = KanjiUnit(c)) {
      total += (digit < 0 ? 1 : digit) * unit;
      digit = -1;
    } else {
      digit = KanjiDigit(c);
    }
  }
  if (digit > 0) total += digit;
  return FromUtf8(std::to_string(total));
}

// The words before which kanji numerals are read as numbers.
constexpr StringView kNumberWords[] = {u"丁目", u"丁", u"番地", u"番", u"号", u"地割", u"線", u"の", u"ノ"};

}  // namespace

String BarcodeKindName(TBarcodeKind Kind) {
  switch (Kind) {
    case bcNone: return u"no barcode";
    case bcEan13: return u"JAN/EAN-13";
    case bcEan8: return u"JAN/EAN-8";
    case bcUpcA: return u"UPC-A";
    case bcCode128: return u"Code 128";
    case bcGs1_128: return u"GS1-128";
    case bcCode39: return u"Code 39";
    case bcCodabar: return u"NW-7";
    case bcItf: return u"ITF";
    case bcQrCode: return u"QR code";
    case bcCustomer: return u"customer barcode";
  }
  return u"barcode";
}

TBarcodeSymbol EncodeBarcode(TBarcodeKind Kind, const String& Data, const TBarcodeOptions& Options) {
  if (Data.empty()) Fail(Kind, Data, "the data is empty");
  String input = Data;
  switch (Kind) {
    case bcNone: Fail(Kind, Data, "no kind of barcode was chosen");
    case bcEan13: input = CheckedGtin(Kind, Data, 12).substr(0, 12); break;
    case bcEan8: input = CheckedGtin(Kind, Data, 7).substr(0, 7); break;
    case bcUpcA: input = CheckedGtin(Kind, Data, 11).substr(0, 11); break;
    case bcItf: input = CheckedGtin(Kind, Data, 13); break;
    case bcCode128:
      for (char16_t c : Data)
        if (c < 0x20 || c > 0x7E) Fail(Kind, Data, "only printable ASCII characters are allowed");
      break;
    case bcGs1_128: CheckGs1(Data); break;
    case bcCode39:
      CheckCharacters(Kind, Data, Data, u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%",
                      "0-9, A-Z in capitals, space and - . $ / + %");
      break;
    case bcCodabar: {
      if (Data.size() < 3 || StringView(u"ABCD").find(Data.front()) == StringView::npos ||
          StringView(u"ABCD").find(Data.back()) == StringView::npos)
        Fail(Kind, Data, "the data must start and end with one of the capitals A, B, C, D");
      CheckCharacters(Kind, Data, StringView(Data).substr(1, Data.size() - 2), u"0123456789-$:/.+",
                      "0-9 and - $ : / . + between the start and stop characters");
      break;
    }
    case bcQrCode: break;
    case bcCustomer: return EncodeCustomer(Data);
  }
  TBarcodeSymbol s = EncodeWithZint(Kind, Data, input, Options);
  s.Data = Kind == bcEan13 || Kind == bcEan8 || Kind == bcUpcA
               ? CheckedGtin(Kind, Data, input.size())
               : input;
  return s;
}

String CustomerBarcodeData(const String& PostalCode, const String& Address, const String& Town) {
  String zip;
  for (char16_t c : PostalCode) {
    c = Narrow(c);
    if (c >= u'0' && c <= u'9') zip += c;
    else if (!(IsHyphenLike(c) || c == 0x30FC || c == u' ' || c == u'〒'))
      Fail(bcCustomer, PostalCode, "the postal code must be seven digits");
  }
  if (zip.size() != 7) Fail(bcCustomer, PostalCode, "the postal code must be seven digits");

  String s = Address;
  if (!Town.empty()) {
    if (const size_t at = s.find(Town); at != String::npos) s = s.substr(at + Town.size());
  }
  // Full-width characters as ASCII, small letters as capitals; "&", "/", "・" and "." are
  // left out, the text after them closing up.
  String t;
  for (char16_t c : s) {
    c = Narrow(c);
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (c == u'&' || c == u'/' || c == u'・' || c == 0xFF65 || c == u'.') continue;
    t += c;
  }
  // Kanji numerals before 丁目, 丁, 番地, 番, 号, 地割, 線, の or ノ are numbers.
  String u;
  for (size_t i = 0; i < t.size();) {
    size_t j = i;
    while (j < t.size() && (KanjiDigit(t[j]) >= 0 || KanjiUnit(t[j]) != 0)) ++j;
    if (j == i) {
      u += t[i++];
      continue;
    }
    const StringView rest = StringView(t).substr(j);
    const bool number = std::any_of(std::begin(kNumberWords), std::end(kNumberWords),
                                    [&](StringView w) { return rest.starts_with(w); });
    u += number ? KanjiNumber(StringView(t).substr(i, j - i)) : t.substr(i, j - i);
    i = j;
  }
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  auto letter = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  // Digits, hyphens and single letters are taken; whatever stands before a taken character
  // (kanji, kana, blanks, runs of two or more letters) becomes one hyphen. A long-vowel mark
  // between digits is a hyphen; an F after a digit is a floor ("2F") and is not taken.
  String out;
  bool gap = false;
  for (size_t i = 0; i < u.size(); ++i) {
    char16_t c = u[i];
    const char16_t prev = i > 0 ? u[i - 1] : 0, next = i + 1 < u.size() ? u[i + 1] : 0;
    if (c == 0x30FC && digit(prev) && digit(next)) c = u'-';
    if (IsHyphenLike(c)) c = u'-';
    bool take = digit(c) || c == u'-';
    if (letter(c)) take = !letter(prev) && !letter(next) && !(c == u'F' && digit(prev));
    if (!take) {
      gap = true;
      continue;
    }
    if (gap && !out.empty() && out.back() != u'-' && c != u'-') out += u'-';
    gap = false;
    if (c == u'-' && (out.empty() || out.back() == u'-')) continue;
    out += c;
  }
  // A hyphen next to a letter is dropped ("5-B604" is "5B604"), and so is one at the end.
  String data;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == u'-' && ((i > 0 && letter(out[i - 1])) || (i + 1 < out.size() && letter(out[i + 1]))))
      continue;
    data += out[i];
  }
  while (!data.empty() && data.back() == u'-') data.pop_back();
  return zip + data;
}

std::vector<int> CustomerBarcodeCodes(const String& Data) {
  std::vector<int> codes;
  for (char16_t c : Data) AppendCustomerChar(c, codes);
  // Cut at 20 codes: a letter's control code in the 20th place stays without its digit.
  if (codes.size() > 20) codes.resize(20);
  while (codes.size() < 20) codes.push_back(kCC4);
  int sum = 0;
  for (int c : codes) sum += c;
  codes.push_back((19 - sum % 19) % 19);
  codes.insert(codes.begin(), -1);
  codes.push_back(-2);
  return codes;
}

void DrawBarcode(TCanvas& Canvas, const TRect& Box, const TBarcodeSymbol& Symbol, TColor Color) {
  const double boxW = Box.Right - Box.Left, boxH = Box.Bottom - Box.Top;
  if (boxW <= 0 || boxH <= 0 || Symbol.Width <= 0 || Symbol.Height <= 0) return;
  // The bars stretch from the top to where the shortest of them ends; below that (the text,
  // and the guard bars of JAN and UPC reaching down beside it) keeps its proportions.
  const double barTop = 0;
  double barBottom = Symbol.Height;
  for (const TBarcodeBar& b : Symbol.Bars) barBottom = std::min(barBottom, b.Y + b.Height);
  if (barBottom <= barTop) return;
  // sx, sy: the scales of the bars across and along; sb: the scale of what lies below the
  // shortest bars (text and guard bars), as sx but never more than three quarters of the box.
  double sx, sy, sb, left = Box.Left, top = Box.Top;
  if (Symbol.FixedRatio) {
    sx = sy = sb = std::min(boxW / Symbol.Width, boxH / Symbol.Height);
    left += (boxW - Symbol.Width * sx) / 2;
    top += (boxH - Symbol.Height * sy) / 2;
  } else {
    sx = sb = boxW / Symbol.Width;
    const double below = Symbol.Height - barBottom;
    if (below > 0) sb = std::min(sx, boxH * 0.75 / below);
    sy = (boxH - below * sb) / (barBottom - barTop);
  }
  auto mapY = [&](double y) {
    return y <= barBottom ? top + (y - barTop) * sy : top + (barBottom - barTop) * sy + (y - barBottom) * sb;
  };

  // The bars in hundredths of a logical unit: the canvas takes whole units, and a module is
  // often a fraction of one (a 0.33 mm JAN module is 3.3 tenths of a millimetre).
  constexpr int kFine = 100;
  const int oldMode = Canvas.MapMode();
  const TSize oldWinExt = Canvas.WindowExt(), oldVpExt = Canvas.ViewportExt();
  const TPoint oldWinOrg = Canvas.WindowOrg();
  const TBrush oldBrush = Canvas.Brush();
  if (oldMode == MM_ANISOTROPIC) {
    Canvas.SetWindowExtEx(oldWinExt.cx * kFine, oldWinExt.cy * kFine);
  } else {
    Canvas.SetMapMode(MM_ANISOTROPIC);
    Canvas.SetWindowExtEx(kFine, kFine);
    Canvas.SetViewportExtEx(1, 1);
  }
  Canvas.SetWindowOrgEx(oldWinOrg.X * kFine, oldWinOrg.Y * kFine);
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(Color);
  auto fine = [](double v) { return int(std::lround(v * kFine)); };
  for (const TBarcodeBar& b : Symbol.Bars) {
    const double x1 = left + b.X * sx, x2 = left + (b.X + b.Width) * sx;
    const double y1 = mapY(b.Y), y2 = mapY(b.Y + b.Height);
    Canvas.FillRect(Rect(fine(x1), fine(y1), fine(x2), fine(y2)));
  }
  Canvas.SetWindowOrgEx(oldWinOrg.X, oldWinOrg.Y);
  Canvas.SetWindowExtEx(oldWinExt.cx, oldWinExt.cy);
  Canvas.SetViewportExtEx(oldVpExt.cx, oldVpExt.cy);
  Canvas.SetMapMode(oldMode);
  Canvas.SetBrush(oldBrush);

  if (Symbol.Texts.empty()) return;
  const TFont oldFont = Canvas.Font();
  const int oldBk = Canvas.BkMode();
  Canvas.SetBkMode(TRANSPARENT);
  Canvas.Font().SetColor(Color);
  for (const TBarcodeText& t : Symbol.Texts) {
    // The character height of the text, never taller than the band below the bars.
    const double size = std::min(t.Size, Symbol.Height - barBottom) * sb;
    Canvas.Font().SetHeight(-std::max(1, int(std::lround(size))));
    const TTextMetric tm = Canvas.GetTextMetrics();
    const int w = Canvas.TextWidth(t.Text);
    const double baseline = std::min(mapY(t.Baseline), double(Box.Bottom) - tm.tmDescent);
    Canvas.Brush().SetStyle(bsClear);
    Canvas.TextOut(int(std::lround(left + t.X * sx - w / 2.0)), int(std::lround(baseline)) - tm.tmAscent,
                   t.Text);
  }
  Canvas.SetFont(oldFont);
  Canvas.Font().SetHeight(oldFont.Height());
  Canvas.SetBkMode(oldBk);
  Canvas.SetBrush(oldBrush);
}

}  // namespace vx
