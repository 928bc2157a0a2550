/*
 * Splits a SELECT into its select-list items and FROM clause, and decides whether one item is an
 * expression PostgreSQL would type as money. Tokenize turns the text into token spans, and
 * TCursorText walks them with lookahead and case-folded keyword tests. TExprReader descends from
 * Sum through Product, Unary and Primary to Call, asking the caller's resolver for the types of
 * column references and CAST targets. SelectShape scans the token vector directly at bracket depth
 * zero, and MoneyExpressionType accepts an item only when the reader consumed all of it except an
 * optional alias.
 */
#include "platform/data/SelectTypes.h"

#include <algorithm>

namespace vx {

namespace {

enum class TTok { Word, Quoted, Number, Text, Punct, End };

struct TToken {
  TTok Kind = TTok::End;
  // Half-open offsets [Start, End) into the source, which Text and Span slice; a default token has
  // Kind End and stands for anything past the last token.
  size_t Start = 0, End = 0;  // code units of the source
};

// Every control character counts as blank, not just space, tab and newline.
bool IsSpace(char16_t c) { return c <= u' '; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsWordStart(char16_t c) {
  // Any non-ASCII code unit starts a word, so unquoted Japanese identifiers tokenize as single
  // words.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool IsWordPart(char16_t c) { return IsWordStart(c) || IsDigit(c) || c == u'$'; }

// SQL tokens: words, quoted identifiers ("x", [x], `x`), numbers, string literals, and
// punctuation (two-character operators as one token). Comments and blanks are skipped. An
// unterminated quote or comment ends the text: the statement will fail at the database
// anyway, and nothing here reads past the end.
std::vector<TToken> Tokenize(StringView s) {
  std::vector<TToken> out;
  size_t i = 0;
  const size_t n = s.size();
  // Called at the opening character, which the first increment skips; with doubled, a repeated
  // closing character is an escape ('it''s' stays one token). Brackets do not double, and a
  // missing close leaves i at n.
  auto closeQuote = [&](char16_t close, bool doubled) {
    ++i;
    while (i < n) {
      if (s[i] == close) {
        if (doubled && i + 1 < n && s[i + 1] == close) {
          i += 2;
          continue;
        }
        ++i;
        return;
      }
      ++i;
    }
  };
  while (i < n) {
    const char16_t c = s[i];
    if (IsSpace(c)) { ++i; continue; }
    // The newline that ends a line comment is left to be skipped as a blank.
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
      while (i < n && s[i] != u'\n') ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
      const size_t close = s.find(u"*/", i + 2);
      i = close == StringView::npos ? n : close + 2;
      continue;
    }
    TToken t;
    t.Start = i;
    if (c == u'\'') {
      t.Kind = TTok::Text;
      closeQuote(u'\'', true);
    } else if (c == u'"') {
      t.Kind = TTok::Quoted;
      closeQuote(u'"', true);
    } else if (c == u'`') {
      t.Kind = TTok::Quoted;
      closeQuote(u'`', true);
    } else if (c == u'[') {
      t.Kind = TTok::Quoted;
      closeQuote(u']', false);
    } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(s[i + 1]))) {
      t.Kind = TTok::Number;
      // Word characters, dots and a sign right after e or E, so 1.5e-3 is one token; s[i - 1] is
      // only read after the first character, which is a digit or a dot.
      while (i < n && (IsWordPart(s[i]) || s[i] == u'.' ||
                       ((s[i] == u'+' || s[i] == u'-') && (s[i - 1] == u'e' || s[i - 1] == u'E'))))
        ++i;
    } else if (IsWordStart(c)) {
      t.Kind = TTok::Word;
      while (i < n && IsWordPart(s[i])) ++i;
    } else {
      t.Kind = TTok::Punct;
      static constexpr StringView kPairs[] = {u"||", u"<=", u">=", u"<>", u"!=", u"==", u"<<", u">>", u"->"};
      const StringView two = s.substr(i, 2);
      // Near the end substr gives a single character, which no pair matches, so one unit is taken.
      i += std::find(std::begin(kPairs), std::end(kPairs), two) != std::end(kPairs) ? 2 : 1;
    }
    t.End = i;
    out.push_back(t);
  }
  return out;
}

class TCursorText {
 public:
  TCursorText(StringView s) : s_(s), toks_(Tokenize(s)) {}
  const TToken& Peek(size_t ahead = 0) const {
    static const TToken end;
    return pos_ + ahead < toks_.size() ? toks_[pos_ + ahead] : end;
  }
  TToken Take() {
    const TToken t = Peek();
    // At the end Take returns the End token without moving, so a failed punctuation test stops the
    // reader instead of reading beyond the tokens.
    if (pos_ < toks_.size()) ++pos_;
    return t;
  }
  bool AtEnd() const { return pos_ >= toks_.size(); }
  StringView Text(const TToken& t) const { return s_.substr(t.Start, t.End - t.Start); }
  // The source from the start of one token to the end of another.
  String Span(const TToken& first, const TToken& last) const {
    return String(s_.substr(first.Start, last.End - first.Start));
  }
  bool IsPunct(const TToken& t, StringView p) const { return t.Kind == TTok::Punct && Text(t) == p; }
  // k must be written in capitals; only ASCII letters are folded, and quoted identifiers never
  // match a keyword.
  bool IsKeyword(const TToken& t, StringView k) const {
    if (t.Kind != TTok::Word || t.End - t.Start != k.size()) return false;
    for (size_t i = 0; i < k.size(); ++i) {
      char16_t c = s_[t.Start + i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != k[i]) return false;
    }
    return true;
  }
  const std::vector<TToken>& Tokens() const { return toks_; }

 private:
  StringView s_;
  std::vector<TToken> toks_;
  size_t pos_ = 0;
};

// What an expression is, as far as money goes.
enum class TKind { Money, Number, Other };

// ftUnknown, text, dates and every other type fall to Other, which never becomes money.
TKind KindOfType(TFieldType t) {
  switch (t) {
    case ftCurrency: return TKind::Money;
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftBCD: case ftAutoInc:
    case ftLargeint:
      return TKind::Number;
    default:
      return TKind::Other;
  }
}

// A recursive-descent reader of arithmetic over column references, numbers, parentheses,
// CAST and the aggregates that keep money. It fails (nullopt) on anything else, so an
// expression it does not fully understand is never called money.
class TExprReader {
 public:
  TExprReader(TCursorText& c, const TSelectTypeResolver& r) : c_(c), r_(r) {}

  std::optional<TKind> Sum() {
    std::optional<TKind> left = Product();
    while (left && (c_.IsPunct(c_.Peek(), u"+") || c_.IsPunct(c_.Peek(), u"-"))) {
      c_.Take();
      const std::optional<TKind> right = Product();
      if (!right) return std::nullopt;
      // Only like kinds other than Other survive: Cost + Cost is Money, Cost + 1 is Other.
      left = *left == *right && *left != TKind::Other ? *left : TKind::Other;
    }
    return left;
  }

 private:
  std::optional<TKind> Product() {
    std::optional<TKind> left = Unary();
    while (left && (c_.IsPunct(c_.Peek(), u"*") || c_.IsPunct(c_.Peek(), u"/"))) {
      const bool times = c_.IsPunct(c_.Take(), u"*");
      const std::optional<TKind> right = Unary();
      if (!right) return std::nullopt;
      const TKind a = *left, b = *right;
      // Traced for Qty * Cost: Number times Money is Money; Cost / Qty is Money, Cost / Cost is
      // Number, and Qty / Cost is Other.
      if (a == TKind::Number && b == TKind::Number) left = TKind::Number;
      else if (a == TKind::Money && b == TKind::Number) left = TKind::Money;
      else if (times && a == TKind::Number && b == TKind::Money) left = TKind::Money;
      else if (!times && a == TKind::Money && b == TKind::Money) left = TKind::Number;  // a ratio
      else left = TKind::Other;
    }
    return left;
  }

  std::optional<TKind> Unary() {
    if (c_.IsPunct(c_.Peek(), u"-") || c_.IsPunct(c_.Peek(), u"+")) {
      c_.Take();
      // Signs do not change the kind, so -Cost stays Money.
      return Unary();
    }
    return Primary();
  }

  std::optional<TKind> Primary() {
    const TToken t = c_.Peek();
    if (t.Kind == TTok::Number) {
      c_.Take();
      return TKind::Number;
    }
    if (t.Kind == TTok::Text) {
      c_.Take();
      return TKind::Other;
    }
    if (c_.IsPunct(t, u"(")) {
      c_.Take();
      const std::optional<TKind> inner = Sum();
      // A missing closing parenthesis fails the whole expression instead of guessing.
      if (!inner || !c_.IsPunct(c_.Take(), u")")) return std::nullopt;
      return inner;
    }
    if (t.Kind != TTok::Word && t.Kind != TTok::Quoted) return std::nullopt;
    // A word followed by an opening parenthesis is a function call, not a column.
    if (t.Kind == TTok::Word && c_.IsPunct(c_.Peek(1), u"(")) return Call();
    // A column reference: name(.name)*
    const TToken first = c_.Take();
    TToken last = first;
    while (c_.IsPunct(c_.Peek(), u".") &&
           (c_.Peek(1).Kind == TTok::Word || c_.Peek(1).Kind == TTok::Quoted)) {
      c_.Take();
      last = c_.Take();
    }
    // The reference is passed as written, dots and quotes included (T3.Cost); without a Column
    // resolver it is Other.
    return r_.Column ? KindOfType(r_.Column(c_.Span(first, last))) : TKind::Other;
  }

  std::optional<TKind> Call() {
    const TToken name = c_.Take();
    c_.Take();  // (
    if (c_.IsKeyword(name, u"CAST")) {
      // The kind of the cast operand is ignored; only the target type decides.
      if (!Sum() || !c_.IsKeyword(c_.Take(), u"AS")) return std::nullopt;
      const TToken first = c_.Peek();
      TToken last = first;
      int depth = 0;
      // The type name runs up to the parenthesis that closes CAST, so NUMERIC(10,2) is taken
      // whole.
      while (!c_.AtEnd() && (depth > 0 || !c_.IsPunct(c_.Peek(), u")"))) {
        if (c_.IsPunct(c_.Peek(), u"(")) ++depth;
        if (c_.IsPunct(c_.Peek(), u")")) --depth;
        last = c_.Take();
      }
      if (first.Kind == TTok::End || !c_.IsPunct(c_.Take(), u")")) return std::nullopt;
      return r_.TypeName ? KindOfType(r_.TypeName(c_.Span(first, last))) : TKind::Other;
    }
    const bool keeps = c_.IsKeyword(name, u"SUM") || c_.IsKeyword(name, u"MIN") ||
                       c_.IsKeyword(name, u"MAX");
    // DISTINCT or ALL is skipped only for the aggregates that keep money.
    if (keeps && (c_.IsKeyword(c_.Peek(), u"DISTINCT") || c_.IsKeyword(c_.Peek(), u"ALL"))) c_.Take();
    // Every argument is read, so that the reader stands after the call whatever it is.
    std::optional<TKind> arg;
    int args = 0;
    if (!c_.IsPunct(c_.Peek(), u")")) {
      do {
        arg = Sum();
        if (!arg) return std::nullopt;
        ++args;
      } while (c_.IsPunct(c_.Peek(), u",") && (c_.Take(), true));
    }
    if (!c_.IsPunct(c_.Take(), u")")) return std::nullopt;
    // min and max of several arguments are SQLite's scalar forms; only the aggregate form of
    // one argument is PostgreSQL's.
    return keeps && args == 1 && *arg == TKind::Money ? TKind::Money : TKind::Other;
  }

  TCursorText& c_;
  const TSelectTypeResolver& r_;
};

}  // namespace

std::optional<TSelectShape> SelectShape(StringView Sql) {
  TCursorText c(Sql);
  const std::vector<TToken>& t = c.Tokens();
  // WITH, VALUES and anything else not starting with SELECT get no shape.
  if (t.empty() || !c.IsKeyword(t[0], u"SELECT")) return std::nullopt;
  size_t i = 1;
  if (i < t.size() && (c.IsKeyword(t[i], u"DISTINCT") || c.IsKeyword(t[i], u"ALL"))) ++i;
  TSelectShape shape;
  int depth = 0;
  size_t itemStart = i;
  // An empty item (as in ",," or a bare SELECT) or a star item (* or T.*) fails the whole shape;
  // itemStart moves past the comma.
  auto closeItem = [&](size_t end) {
    if (end == itemStart) return false;
    const TToken& last = t[end - 1];
    if (c.IsPunct(last, u"*") && (end - itemStart == 1 || c.IsPunct(t[end - 2], u"."))) return false;
    shape.Items.push_back(c.Span(t[itemStart], last));
    itemStart = end + 1;
    return true;
  };
  for (; i < t.size(); ++i) {
    if (c.IsPunct(t[i], u"(")) ++depth;
    else if (c.IsPunct(t[i], u")")) --depth;
    // Commas and clause keywords inside parentheses (function arguments, sub-selects) belong to
    // the current item.
    if (depth > 0) continue;
    if (c.IsPunct(t[i], u",")) {
      if (!closeItem(i)) return std::nullopt;
    } else if (c.IsKeyword(t[i], u"FROM") || c.IsPunct(t[i], u";") ||
               c.IsKeyword(t[i], u"UNION") || c.IsKeyword(t[i], u"INTERSECT") ||
               c.IsKeyword(t[i], u"EXCEPT") || c.IsKeyword(t[i], u"ORDER") ||
               c.IsKeyword(t[i], u"LIMIT")) {
      break;
    }
  }
  // Here i stands on FROM, on the terminator or at the end of the tokens, which closes the last
  // item.
  if (!closeItem(i)) return std::nullopt;
  if (i < t.size() && c.IsKeyword(t[i], u"FROM")) {
    const size_t from = i;
    static constexpr StringView kEnds[] = {u"WHERE", u"GROUP", u"HAVING", u"ORDER", u"LIMIT",
                                            u"WINDOW", u"UNION", u"INTERSECT", u"EXCEPT"};
    depth = 0;
    for (++i; i < t.size(); ++i) {
      if (c.IsPunct(t[i], u"(")) ++depth;
      else if (c.IsPunct(t[i], u")")) --depth;
      if (depth > 0) continue;
      if (c.IsPunct(t[i], u";") ||
          std::any_of(std::begin(kEnds), std::end(kEnds), [&](StringView k) { return c.IsKeyword(t[i], k); }))
        break;
    }
    // The span ends at the token before the clause that follows, so "SELECT a FROM" gives just
    // "FROM".
    shape.From = c.Span(t[from], t[i - 1]);
  }
  return shape;
}

TFieldType MoneyExpressionType(StringView Item, const TSelectTypeResolver& Resolver) {
  TCursorText c(Item);
  TExprReader reader(c, Resolver);
  const std::optional<TKind> kind = reader.Sum();
  if (!kind) return ftUnknown;
  // What may follow the expression: an alias, with or without AS.
  if (c.IsKeyword(c.Peek(), u"AS")) c.Take();
  // The alias may be a word, a quoted name or a string literal.
  if (c.Peek().Kind == TTok::Word || c.Peek().Kind == TTok::Quoted || c.Peek().Kind == TTok::Text) c.Take();
  // Anything left, such as a comparison or a second expression, means the item is not fully
  // understood: ftUnknown.
  if (!c.AtEnd()) return ftUnknown;
  // For "T1.Qty*T3.Cost AS Total", with Qty an integer and Cost money, this gives ftCurrency.
  return *kind == TKind::Money ? ftCurrency : ftUnknown;
}

}  // namespace vx
