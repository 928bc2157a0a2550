// Reading back a PDF the tests wrote with the command-line readers of poppler (pdfinfo,
// pdffonts, pdftotext, pdftoppm) and qpdf: the file's soundness, its page boxes, document
// information, fonts and text, and its pages as images.
#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

struct TToolRun {
  int Exit = -1;  // -1: did not start or did not finish
  QByteArray Out, Err;
};

inline TToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 60000) {
  TToolRun r;
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) {
    r.Err = (program + " did not start").toUtf8();
    return r;
  }
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    r.Err = (program + " did not finish").toUtf8();
    return r;
  }
  r.Out = p.readAllStandardOutput();
  r.Err = p.readAllStandardError();
  r.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// The readers a test needs, or a message naming the first one missing.
inline QString MissingPdfTools() {
  for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext", "pdftoppm"})
    if (RunTool("sh", {"-c", QString("command -v %1 >/dev/null").arg(tool)}).Exit != 0)
      return QString(tool) + " is not installed (scripts/setup.sh installs it)";
  return {};
}

// What is wrong with the file as the readers see it, one line each; empty when nothing is:
// qpdf --check must pass without a warning, and poppler's readers must print nothing on their
// error output while they read every page (a warning there is a damage a viewer may not
// forgive). With endPages > 0 (a long file) qpdf reads the cross-reference table and page
// tree only, and poppler's readers the first and last endPages pages.
inline std::string PdfProblems(const QString& pdf, int endPages = 0) {
  std::string out;
  const TToolRun check = RunTool("qpdf", {endPages > 0 ? "--show-npages" : "--check", pdf});
  if (check.Exit != 0)
    out += "qpdf exits with " + std::to_string(check.Exit) + ": " +
           (check.Out + check.Err).toStdString() + "\n";
  else if (!check.Err.isEmpty() || check.Out.contains("WARNING"))
    out += "qpdf warns: " + (check.Out + check.Err).toStdString() + "\n";
  std::vector<std::pair<int, int>> ranges = {{1, 1 << 30}};
  if (endPages > 0) {
    const int pages = check.Out.trimmed().toInt();
    ranges = {{1, endPages}, {std::max(1, pages - endPages + 1), pages}};
  }
  QTemporaryDir renders;  // pdftoppm writes a file per page
  for (const auto& [first, last] : ranges) {
    const QStringList range = {"-f", QString::number(first), "-l", QString::number(last)};
    const std::pair<const char*, QStringList> readers[] = {
        {"pdfinfo", QStringList{"-box"} + range + QStringList{pdf}},
        {"pdffonts", range + QStringList{pdf}},
        {"pdftotext", range + QStringList{pdf, "/dev/null"}},
        {"pdftoppm", QStringList{"-r", "10", "-gray"} + range + QStringList{pdf, renders.filePath("page")}}};
    for (const auto& [tool, args] : readers) {
      const TToolRun r = RunTool(tool, args);
      if (r.Exit != 0 || !r.Err.isEmpty())
        out += std::string(tool) + " (exit " + std::to_string(r.Exit) + ") says: " +
               r.Err.toStdString() + "\n";
    }
  }
  return out;
}

// A page's boxes and rotation as pdfinfo reports them, in points.
struct TPdfPageBox {
  double MediaW = 0, MediaH = 0, CropW = 0, CropH = 0;
  double MediaX = 0, MediaY = 0;
  int Rotate = 0;
};

inline std::vector<TPdfPageBox> PdfPageBoxes(const QString& pdf) {
  std::vector<TPdfPageBox> pages;
  const TToolRun r = RunTool("pdfinfo", {"-box", "-f", "1", "-l", "100000", pdf});
  static const QRegularExpression box(
      R"(^Page\s+(\d+)\s+(MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
  static const QRegularExpression rot(R"(^Page\s+(\d+)\s+rot:\s+(-?\d+))");
  for (const QString& line : QString::fromUtf8(r.Out).split('\n')) {
    QRegularExpressionMatch m = box.match(line);
    QRegularExpressionMatch n = rot.match(line);
    const int page = m.hasMatch() ? m.captured(1).toInt() : n.hasMatch() ? n.captured(1).toInt() : 0;
    if (page <= 0) continue;
    if (pages.size() < size_t(page)) pages.resize(page);
    TPdfPageBox& p = pages[page - 1];
    if (n.hasMatch()) {
      p.Rotate = n.captured(2).toInt();
      continue;
    }
    const double x0 = m.captured(3).toDouble(), y0 = m.captured(4).toDouble();
    const double w = m.captured(5).toDouble() - x0, h = m.captured(6).toDouble() - y0;
    if (m.captured(2) == "MediaBox") {
      p.MediaW = w, p.MediaH = h, p.MediaX = x0, p.MediaY = y0;
    } else {
      p.CropW = w, p.CropH = h;
    }
  }
  return pages;
}

inline double PtToMm(double pt) { return pt * 25.4 / 72.0; }

// The document information dictionary as pdfinfo shows it ("Title", "Creator",
// "CreationDate" in ISO form); an entry the file lacks is absent.
inline std::map<QString, QString> PdfInfo(const QString& pdf) {
  std::map<QString, QString> info;
  const TToolRun r = RunTool("pdfinfo", {"-isodates", "-enc", "UTF-8", pdf});
  for (const QString& line : QString::fromUtf8(r.Out).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) info[line.left(colon)] = line.mid(colon + 1).trimmed();
  }
  return info;
}

// "2026-12-17T13:20:05+09" and the other forms pdfinfo -isodates prints.
inline QDateTime PdfIsoDate(QString s) {
  static const QRegularExpression shortZone(R"(([+-]\d\d)$)");
  s.replace(shortZone, "\\1:00");
  return QDateTime::fromString(s, Qt::ISODate);
}

// One font as pdffonts lists it.
struct TPdfFontRow {
  std::string Name, Type;
  bool Embedded = false, Subset = false, Unicode = false;
};

inline std::vector<TPdfFontRow> PdfFonts(const QString& pdf) {
  std::vector<TPdfFontRow> fonts;
  const TToolRun r = RunTool("pdffonts", {pdf});
  const QStringList lines = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  // name type encoding emb sub uni object ID: the last five columns are single words, the
  // name is the first; the type may hold spaces ("CID TrueType").
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList w = lines[i].split(' ', Qt::SkipEmptyParts);
    if (w.size() < 7) continue;
    TPdfFontRow f;
    f.Name = w[0].toStdString();
    f.Type = w.mid(1, w.size() - 7).join(' ').toStdString();
    f.Embedded = w[w.size() - 5] == "yes";
    f.Subset = w[w.size() - 4] == "yes";
    f.Unicode = w[w.size() - 3] == "yes";
    fonts.push_back(f);
  }
  return fonts;
}

// The text of each page (pdftotext in reading order), white space removed: what a reader
// gets back does not depend on where the extractor guesses a space or a line break.
inline std::vector<QString> PdfPageTexts(const QString& pdf) {
  const TToolRun r = RunTool("pdftotext", {"-enc", "UTF-8", pdf, "-"});
  QStringList pages = QString::fromUtf8(r.Out).split('\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.pop_back();
  std::vector<QString> out;
  static const QRegularExpression space(R"(\s+)");
  for (QString& p : pages) out.push_back(p.remove(space));
  return out;
}

// Page `page` (1-based) as poppler paints it at dpi, anti-aliased, or a null image.
inline QImage PdfPageImage(const QString& pdf, int page, int dpi, const QString& outStem) {
  const TToolRun r = RunTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page),
                                          "-l", QString::number(page), "-png", "-singlefile",
                                          pdf, outStem});
  if (r.Exit != 0) return {};
  return QImage(outStem + ".png").convertToFormat(QImage::Format_RGB32);
}

// The file's objects as qpdf reads them (qpdf --json, stream data decoded and inline), with
// references followed: what a test asks about the catalog or a stream's bytes.
class TPdfObjects {
 public:
  explicit TPdfObjects(const QString& pdf) {
    const TToolRun r = RunTool("qpdf", {"--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                                        "--decode-level=all", pdf});
    const QJsonArray top = QJsonDocument::fromJson(r.Out).object().value("qpdf").toArray();
    if (top.size() > 1) objects_ = top[1].toObject();
  }
  bool Loaded() const { return !objects_.isEmpty(); }
  QJsonObject Trailer() const { return objects_.value("trailer").toObject().value("value").toObject(); }
  // The document catalog.
  QJsonObject Root() const { return Value(Trailer().value("/Root")).toObject(); }
  // A value with a reference ("12 0 R") replaced by the object it names; a stream becomes
  // {"dict": ..., "data": base64}.
  QJsonValue Value(const QJsonValue& v) const {
    static const QRegularExpression ref(R"(^(\d+) (\d+) R$)");
    if (!v.isString()) return v;
    const QRegularExpressionMatch m = ref.match(v.toString());
    if (!m.hasMatch()) return v;
    const QJsonObject obj = objects_.value("obj:" + v.toString()).toObject();
    if (obj.contains("stream")) return obj.value("stream");
    return obj.value("value");
  }
  // A stream's decoded bytes.
  static QByteArray StreamData(const QJsonValue& stream) {
    return QByteArray::fromBase64(stream.toObject().value("data").toString().toLatin1());
  }

 private:
  QJsonObject objects_;
};
