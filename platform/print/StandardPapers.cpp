/*
 * Holds a fixed table of standard papers, each with its device-mode number, portrait width and
 * height in tenths of a millimetre, PPD keyword, PWG media name and label, and answers three
 * lookups over it. Each lookup walks the table from the top and returns the first entry that
 * matches. The pointers returned point into the static table and stay valid for the whole program.
 */
#include "platform/print/StandardPapers.h"

#include <cstdlib>

namespace vx {

namespace {

// Inch sizes are rounded to the nearest tenth of a millimetre.
const TStandardPaper kPapers[] = {
    {1, 2159, 2794, "Letter", "na_letter_8.5x11in", u"Letter"},
    {3, 2794, 4318, "Tabloid", "na_ledger_11x17in", u"Tabloid"},
    {4, 4318, 2794, "Ledger", "", u"Ledger"},
    {5, 2159, 3556, "Legal", "na_legal_8.5x14in", u"Legal"},
    {6, 1397, 2159, "Statement", "na_invoice_5.5x8.5in", u"Statement"},
    {7, 1842, 2667, "Executive", "na_executive_7.25x10.5in", u"Executive"},
    {8, 2970, 4200, "A3", "iso_a3_297x420mm", u"A3"},
    {9, 2100, 2970, "A4", "iso_a4_210x297mm", u"A4"},
    {11, 1480, 2100, "A5", "iso_a5_148x210mm", u"A5"},
    {12, 2570, 3640, "B4", "jis_b4_257x364mm", u"B4 (JIS)"},
    {13, 1820, 2570, "B5", "jis_b5_182x257mm", u"B5 (JIS)"},
    {14, 2159, 3302, "FanFoldGermanLegal", "na_foolscap_8.5x13in", u"Folio"},
    {20, 1048, 2413, "Env10", "na_number-10_4.125x9.5in", u"Envelope #10"},
    {27, 1100, 2200, "EnvDL", "iso_dl_110x220mm", u"Envelope DL"},
    {28, 1620, 2290, "EnvC5", "iso_c5_162x229mm", u"Envelope C5"},
    {29, 3240, 4580, "EnvC3", "iso_c3_324x458mm", u"Envelope C3"},
    {30, 2290, 3240, "EnvC4", "iso_c4_229x324mm", u"Envelope C4"},
    {31, 1140, 1620, "EnvC6", "iso_c6_114x162mm", u"Envelope C6"},
    {34, 1760, 2500, "EnvISOB5", "iso_b5_176x250mm", u"Envelope B5"},
    {37, 984, 1905, "EnvMonarch", "na_monarch_3.875x7.5in", u"Envelope Monarch"},
    {43, 1000, 1480, "Postcard", "jpn_hagaki_100x148mm", u"はがき"},
    {66, 4200, 5940, "A2", "iso_a2_420x594mm", u"A2"},
    {69, 2000, 1480, "DoublePostcard", "jpn_oufuku_148x200mm", u"往復はがき"},
    {70, 1050, 1480, "A6", "iso_a6_105x148mm", u"A6"},
    {71, 2400, 3320, "EnvKaku2", "jpn_kaku2_240x332mm", u"角形2号封筒"},
    {73, 1200, 2350, "EnvChou3", "jpn_chou3_120x235mm", u"長形3号封筒"},
    {74, 900, 2050, "EnvChou4", "jpn_chou4_90x205mm", u"長形4号封筒"},
    {82, 1480, 2000, "DoublePostcardRotated", "", u"往復はがき (横)"},
};

}  // namespace

// Numbers are unique in the table, so the first hit is the only one: 9 finds A4, while 2 finds
// nothing and gives nullptr.
const TStandardPaper* StandardPaperByNumber(uint16_t number) {
  for (const auto& p : kPapers)
    if (p.Number == number) return &p;
  return nullptr;
}

const TStandardPaper* StandardPaperByKeyword(std::string_view keyword) {
  // Returning early keeps an empty keyword from reaching the comparisons at all.
  if (keyword.empty()) return nullptr;
  // Comparisons are exact, case included; the check on *p.PwgName keeps an entry with an empty PWG
  // name reachable only by its PPD name, as "Ledger" is.
  for (const auto& p : kPapers)
    if (keyword == p.PpdName || (*p.PwgName && keyword == p.PwgName)) return &p;
  // Common aliases of the same sheets.
  if (keyword == "jpn_hagaki" || keyword == "JapanesePostCard") return StandardPaperByNumber(43);
  return nullptr;
}

// Each side must lie within 10 tenths of the entry's, with no swapping: 2105 x 2965 finds A4, 2970
// x 2100 finds nothing, and 4318 x 2794 finds Ledger, which is stored that way round.
const TStandardPaper* StandardPaperBySize(int width, int height) {
  for (const auto& p : kPapers)
    if (std::abs(p.Width - width) <= 10 && std::abs(p.Height - height) <= 10) return &p;
  return nullptr;
}

}  // namespace vx
