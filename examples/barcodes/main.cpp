// barcodes: a delivery list whose JAN column prints each article's code as a barcode, and an
// address label with the Japan Post customer barcode and a QR code, each written to a PDF and
// a PNG per page.
//
//   barcodes OUTDIR
//
// writes OUTDIR/delivery.pdf, OUTDIR/delivery.png, OUTDIR/label.pdf and OUTDIR/label.png.
// No window is shown and no print server is needed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "vxreport.h"

namespace {

struct TArticle {
  const char16_t* Name;
  const char16_t* Jan;  // twelve digits: the check digit is computed
  int Qty;
  int Price;  // yen
};

const TArticle kArticles[] = {
    {u"ボールペン 黒", u"490123456789", 120, 110}, {u"ノート A5 方眼", u"490123400001", 60, 180},
    {u"ホッチキス", u"490123400002", 12, 650},      {u"消しゴム", u"490123400003", 200, 80},
    {u"定規 30cm", u"490123400004", 40, 150},       {u"付箋 75mm", u"490123400005", 90, 220},
};

int DeliveryList(const String& dir) {
  vx::TMemDataSet rows(nullptr);
  rows.AddColumn(u"Name", ftString, 40);
  rows.AddColumn(u"Jan", ftString, 13);
  rows.AddColumn(u"Qty", ftInteger);
  rows.AddColumn(u"Price", ftInteger);
  for (const TArticle& a : kArticles)
    rows.AppendRow({String(a.Name), String(a.Jan), int64_t(a.Qty), int64_t(a.Price)});
  rows.Open();
  rows.FieldByName(u"Price")->SetDisplayFormat(u"#,##0");

  TvxQueryPrev report(nullptr);
  report.SetTitle(u"納品書");
  report.SetHeaderMargin(120);
  report.SetTopMargin(250);
  report.SetBottomMargin(200);
  report.SetLeftMargin(150);
  report.SetRightMargin(150);
  // A row tall enough for a JAN symbol of about 0.3 mm modules with its digits.
  report.SetCellHeight(160);
  report.SetDataSet(&rows);
  struct TColumnDef {
    const char16_t* Field;
    const char16_t* Title;
    Integer Width;
  };
  for (const TColumnDef& def : {TColumnDef{u"Name", u"品名", 550}, TColumnDef{u"Jan", u"JANコード", 400},
                                TColumnDef{u"Qty", u"数量", 200}, TColumnDef{u"Price", u"単価", 250}}) {
    TvxQueryColumn* column = report.Columns()->Add();
    column->SetFieldName(def.Field);
    column->SetTitleCaption(def.Title);
    column->SetWidth(def.Width);
  }
  report.Columns()->Items(1)->SetBarcode(vx::bcEan13);
  report.OnHeader = [&report](TObject*, Integer, Integer YPos) {
    report.FontSize(14);
    report.TextOutLT(report.LeftMargin(), YPos, report.Title());
  };
  if (!report.DrawReport()) {
    std::fprintf(stderr, "barcodes: no column fits the paper\n");
    return 1;
  }
  report.ExportPdf(dir + u"/delivery.pdf");
  report.ExportPng(dir + u"/delivery.png", 300);
  std::printf("delivery list: %d page(s)\n", report.PageCount());
  return 0;
}

// An address label: the addressee, the customer barcode made from the postal code and the
// address after the town name, and a QR code with the order reference.
class TLabel : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  bool DrawReport() override {
    BeginReport();
    const String zip = u"100-0013", town = u"東京都千代田区霞が関";
    const String address = town + u"1丁目3番2号 郵便プラザ503室";
    RectLine(150, 1350, 150, 750);
    FontSize(12);
    TextOutLT(220, 210, u"〒" + zip);
    TextOutLT(220, 270, town);
    TextOutLT(220, 330, address.substr(town.size()));
    FontSize(16);
    TextOutLT(220, 420, u"株式会社 青葉商事 御中");
    // The customer barcode reads the number part after the town name.
    CustomerBarcodeOut(220, 520, zip, address.substr(town.size()));
    FontSize(8);
    TextOutLT(220, 580, u"注文番号 A-2026-0042");
    vx::TBarcodeOptions qr;
    qr.QrLevel = vx::qrM;
    BarcodeOut(1080, 1280, 200, 400, vx::bcQrCode, u"注文番号 A-2026-0042 青葉商事", qr);
    EndReport();
    return true;
  }
};

int Label(const String& dir) {
  TLabel label(nullptr);
  label.SetTitle(u"宛名ラベル");
  label.DrawReport();
  label.ExportPdf(dir + u"/label.pdf");
  label.ExportPng(dir + u"/label.png", 300);
  std::printf("address label: %d page(s)\n", label.PageCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: barcodes OUTDIR\n");
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    const String dir = vx::FromUtf8(argv[1]);
    if (const int rc = DeliveryList(dir)) return rc;
    return Label(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "barcodes: %s\n", e.what());
    return 1;
  }
}
