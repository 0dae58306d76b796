/*
 * Reads a date text in two stages: Tokenize turns the UTF-16 text into numbers, known words
 * (months, weekdays, AM/PM, zone names with their offsets) and single characters, and Grammar
 * matches that token list against the accepted date forms. Grammar backtracks by passing
 * continuations: each rule fills a copy of the fields and hands its end position to a Next
 * callback. Only the last callback, which needs every token to be used, records the result. A rule
 * that returns false lets its caller try its next alternative, so the first full match in rule
 * order wins.
 */
#include "builtins/date_text.h"

#include <functional>
#include <vector>

namespace {

enum class Kind { Number, Month, Weekday, Am, Pm, Zone, Char };

struct Token {
  Kind K;
  int64_t Value = 0;  // number, month or zone offset
  char16_t C = 0;     // the character of a Char token
};

struct Word {
  const char *Text;
  Kind K;
  int64_t Value;
};

// Words are matched longest first, without case. Months carry 0-11, and weekdays all carry 0
// because they are only recognized. Zones carry a signed hhmm offset, so -330 is minus three hours
// thirty.
const Word Words[] = {
    {"JAN", Kind::Month, 0}, {"JAN.", Kind::Month, 0}, {"JANUARY", Kind::Month, 0},
    {"FEB", Kind::Month, 1}, {"FEB.", Kind::Month, 1}, {"FEBRUARY", Kind::Month, 1},
    {"MAR", Kind::Month, 2}, {"MAR.", Kind::Month, 2}, {"MARCH", Kind::Month, 2},
    {"APR", Kind::Month, 3}, {"APR.", Kind::Month, 3}, {"APRIL", Kind::Month, 3},
    {"MAY", Kind::Month, 4},
    {"JU", Kind::Month, 5}, {"JU.", Kind::Month, 5}, {"JUN", Kind::Month, 5}, {"JUN.", Kind::Month, 5},
    {"JUNE", Kind::Month, 5},
    {"JUL", Kind::Month, 6}, {"JUL.", Kind::Month, 6}, {"JULY", Kind::Month, 6},
    {"AUG", Kind::Month, 7}, {"AUG.", Kind::Month, 7}, {"AUGUST", Kind::Month, 7},
    {"SEP", Kind::Month, 8}, {"SEP.", Kind::Month, 8}, {"SEPT", Kind::Month, 8}, {"SEPT.", Kind::Month, 8},
    {"SEPTEMBER", Kind::Month, 8},
    {"OCT", Kind::Month, 9}, {"OCT.", Kind::Month, 9}, {"OCTOBER", Kind::Month, 9},
    {"NOV", Kind::Month, 10}, {"NOV.", Kind::Month, 10}, {"NOVEMBER", Kind::Month, 10},
    {"DEC", Kind::Month, 11}, {"DEC.", Kind::Month, 11}, {"DECEMBER", Kind::Month, 11},
    {"SUN", Kind::Weekday, 0}, {"SUN.", Kind::Weekday, 0}, {"SUNDAY", Kind::Weekday, 0},
    {"MON", Kind::Weekday, 0}, {"MON.", Kind::Weekday, 0}, {"MONDAY", Kind::Weekday, 0},
    {"TUE", Kind::Weekday, 0}, {"TUE.", Kind::Weekday, 0}, {"TUES", Kind::Weekday, 0},
    {"TUES.", Kind::Weekday, 0}, {"TUESDAY", Kind::Weekday, 0},
    {"WED", Kind::Weekday, 0}, {"WED.", Kind::Weekday, 0}, {"WEDNESDAY", Kind::Weekday, 0},
    {"THU", Kind::Weekday, 0}, {"THU.", Kind::Weekday, 0}, {"THURS", Kind::Weekday, 0},
    {"THURS.", Kind::Weekday, 0}, {"THURSDAY", Kind::Weekday, 0},
    {"FRI", Kind::Weekday, 0}, {"FRI.", Kind::Weekday, 0}, {"FRIDAY", Kind::Weekday, 0},
    {"SAT", Kind::Weekday, 0}, {"SAT.", Kind::Weekday, 0}, {"SATURDAY", Kind::Weekday, 0},
    {"AM", Kind::Am, 0}, {"PM", Kind::Pm, 0},
    {"A", Kind::Zone, -100}, {"ACSST", Kind::Zone, 1030}, {"ACST", Kind::Zone, 930}, {"ADT", Kind::Zone, -300},
    {"AESST", Kind::Zone, 1100}, {"AEST", Kind::Zone, 1000}, {"AHST", Kind::Zone, -1000},
    {"AST", Kind::Zone, -400}, {"AWSST", Kind::Zone, 900}, {"AWST", Kind::Zone, 800}, {"BST", Kind::Zone, 100},
    {"BT", Kind::Zone, 300}, {"CADT", Kind::Zone, 1030}, {"CAST", Kind::Zone, 930}, {"CAT", Kind::Zone, -1000},
    {"CCT", Kind::Zone, 800}, {"CDT", Kind::Zone, -500}, {"CET", Kind::Zone, 100}, {"CETDST", Kind::Zone, 200},
    {"CST", Kind::Zone, -600}, {"DNT", Kind::Zone, 100}, {"EAST", Kind::Zone, 1000}, {"EDT", Kind::Zone, -400},
    {"EET", Kind::Zone, 200}, {"EETDST", Kind::Zone, 300}, {"EST", Kind::Zone, -500}, {"FST", Kind::Zone, 100},
    {"FWT", Kind::Zone, 200}, {"GMT", Kind::Zone, 0}, {"GST", Kind::Zone, 1000}, {"HDT", Kind::Zone, -900},
    {"IDLE", Kind::Zone, 1200}, {"IDLW", Kind::Zone, -1200}, {"IST", Kind::Zone, 200}, {"IT", Kind::Zone, 330},
    {"JST", Kind::Zone, 900}, {"JT", Kind::Zone, 730}, {"KST", Kind::Zone, 900}, {"LIGT", Kind::Zone, 1000},
    {"M", Kind::Zone, -1200}, {"MDT", Kind::Zone, -600}, {"MEST", Kind::Zone, 200}, {"MET", Kind::Zone, 100},
    {"METDST", Kind::Zone, 200}, {"MEWT", Kind::Zone, 100}, {"MEZ", Kind::Zone, 100}, {"MST", Kind::Zone, -700},
    {"MT", Kind::Zone, 830}, {"N", Kind::Zone, 100}, {"NDT", Kind::Zone, -230}, {"NFT", Kind::Zone, -330},
    {"NOR", Kind::Zone, 100}, {"NST", Kind::Zone, -330}, {"NT", Kind::Zone, -1100}, {"NZDT", Kind::Zone, 1300},
    {"NZST", Kind::Zone, 1200}, {"NZT", Kind::Zone, 1200}, {"PDT", Kind::Zone, -700}, {"PST", Kind::Zone, -800},
    {"SADT", Kind::Zone, 1030}, {"SAST", Kind::Zone, 930}, {"SET", Kind::Zone, 100}, {"SST", Kind::Zone, 200},
    {"SWT", Kind::Zone, 100}, {"UT", Kind::Zone, 0}, {"UTC", Kind::Zone, 0}, {"WADT", Kind::Zone, 800},
    {"WAST", Kind::Zone, 700}, {"WAT", Kind::Zone, -100}, {"WDT", Kind::Zone, 900}, {"WET", Kind::Zone, 0},
    {"WETDST", Kind::Zone, 100}, {"WST", Kind::Zone, 800}, {"Y", Kind::Zone, 1200}, {"YDT", Kind::Zone, -800},
    {"Z", Kind::Zone, 0},
};

// Digit runs clamp here, so v * 10 + 9 stays far inside int64_t; a run of twenty nines reads as
// 2^48 instead of wrapping.
constexpr int64_t NumberCeiling = int64_t{1} << 48;

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
// Only ASCII letters are raised, which is enough because every entry in Words is upper-case ASCII.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The tokens of the text; false for an unclosed comment.
bool Tokenize(std::u16string_view text, std::vector<Token> &out) {
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsSpace(text[i])) i++;
    // Running out of text after spaces is the only normal end of the loop; an empty or all-space
    // text gives no tokens, which the grammar then rejects.
    if (i >= n) return true;
    const char16_t c = text[i];
    if (IsDigit(c)) {
      int64_t v = 0;
      while (i < n && IsDigit(text[i])) {
        v = v * 10 + (text[i++] - u'0');
        if (v > NumberCeiling) v = NumberCeiling;
      }
      out.push_back({Kind::Number, v, 0});
    } else if (IsLetter(c)) {
      const Word *best = nullptr;
      size_t bestlen = 0;
      // Every word is tried, and a candidate must match in full and not be followed by another
      // letter. For "JAN." both "JAN" (3) and "JAN." (4) fit and the longer wins; for "JUNK" no
      // entry fits.
      for (const Word &w : Words) {
        size_t k = 0;
        while (w.Text[k] && i + k < n && Upper(text[i + k]) == static_cast<char16_t>(w.Text[k])) k++;
        if (w.Text[k] || (i + k < n && IsLetter(text[i + k]))) continue;
        if (k > bestlen) {
          best = &w;
          bestlen = k;
        }
      }
      if (best) {
        out.push_back({best->K, best->Value, 0});
        i += bestlen;
      } else {
        // A letter run that is not a known word gives a Char token for its first letter only, and
        // no grammar rule accepts a letter Char, so the parse fails.
        out.push_back({Kind::Char, 0, c});
        i++;
      }
    } else if (c == u'(') {
      // A comment: everything up to the next ")" is skipped; only the comment position accepts "(".
      out.push_back({Kind::Char, 0, c});
      // The text inside the parentheses is dropped, so "(EST)" becomes the two tokens "(" and ")".
      // The first ")" ends it, so with "((x))" the second ")" is left as a Char token.
      const size_t close = text.find(u')', i + 1);
      // An unclosed "(" ends tokenizing with "(" as the last token; the grammar only takes "("
      // directly followed by ")", so the whole text is rejected.
      if (close == std::u16string_view::npos) return true;  // the grammar rejects the lone "("
      out.push_back({Kind::Char, 0, u')'});
      i = close + 1;
    } else {
      out.push_back({Kind::Char, 0, c});
      i++;
    }
  }
}

using Fields = tLYNDateTextFields;
using Next = std::function<bool(size_t, Fields &)>;

// Positions are indexes into the token list, which is held by reference and must outlive the
// Grammar.
class Grammar {
 public:
  explicit Grammar(const std::vector<Token> &tokens) : T_(tokens) {}

  std::optional<Fields> run() {
    Fields f;
    std::optional<Fields> found;
    // The final continuation accepts only when every token is used, and it copies the fields into
    // found.
    const Next end = [&](size_t p, Fields &g) {
      if (p != T_.size()) return false;
      found = g;
      return true;
    };
    // weekday-part: WEEKDAY ","; WEEKDAY; nothing
    if (is(0, Kind::Weekday)) {
      if (isChar(1, u',') && dateTime(2, f, end)) return found;
      if (dateTime(1, f, end)) return found;
    }
    if (dateTime(0, f, end)) return found;
    return std::nullopt;
  }

 private:
  bool is(size_t p, Kind k) const { return p < T_.size() && T_[p].K == k; }
  bool isChar(size_t p, char16_t c) const { return is(p, Kind::Char) && T_[p].C == c; }
  int64_t value(size_t p) const { return T_[p].Value; }

  // The fields come by value, so each alternative starts from the caller's fields untouched by
  // earlier failed attempts.
  bool dateTime(size_t p, Fields f, const Next &k) {
    // Both lambdas capture by reference, so tail and the Next objects built here are valid only
    // during this call.
    const auto withZone = [&](const Next &after) { return Next([&](size_t q, Fields &g) { return zonePart(q, g, after); }); };
    const Next tail = withZone(k);
    // Forms 1-6: day/month/year before the time.
    // (1) N MONTH N time, (2) N - MONTH N time, (3) N - MONTH - N time
    if (is(p, Kind::Number)) {
      const size_t d = p;
      size_t m = p + 1;
      const bool dash = isChar(m, u'-');
      if (dash) m++;
      if (is(m, Kind::Month)) {
        // (1)/(2): N [-] MONTH N time
        if (is(m + 1, Kind::Number)) {
          Fields g = f;
          g.Day = value(d), g.Month = value(m), g.Year = value(m + 1);
          if (time(m + 2, g, tail)) return true;
        }
        // (3): N - MONTH - N time
        if (dash && isChar(m + 1, u'-') && is(m + 2, Kind::Number)) {
          Fields g = f;
          g.Day = value(d), g.Month = value(m), g.Year = value(m + 2);
          if (time(m + 3, g, tail)) return true;
        }
        // (7)/(8): N [-] MONTH time N
        {
          Fields g = f;
          g.Day = value(d), g.Month = value(m);
          // The year may follow the time, as in "5 Mar 10:00 2021", and the zone part then comes
          // after the year.
          if (time(m + 1, g, Next([&](size_t q, Fields &h) {
                     if (!is(q, Kind::Number)) return false;
                     Fields h2 = h;
                     h2.Year = value(q);
                     return zonePart(q + 1, h2, k);
                   })))
            return true;
        }
      }
    }
    if (is(p, Kind::Month)) {
      const size_t m = p;
      size_t d = p + 1;
      const bool dash = isChar(d, u'-');
      if (dash) d++;
      if (is(d, Kind::Number)) {
        // (4)/(5): MONTH [-] N N time
        if (is(d + 1, Kind::Number)) {
          Fields g = f;
          g.Month = value(m), g.Day = value(d), g.Year = value(d + 1);
          if (time(d + 2, g, tail)) return true;
        }
        // (6): MONTH - N - N time
        if (dash && isChar(d + 1, u'-') && is(d + 2, Kind::Number)) {
          Fields g = f;
          g.Month = value(m), g.Day = value(d), g.Year = value(d + 2);
          if (time(d + 3, g, tail)) return true;
        }
        // (9)/(10): MONTH [-] N time N
        Fields g = f;
        g.Month = value(m), g.Day = value(d);
        if (time(d + 1, g, Next([&](size_t q, Fields &h) {
                   if (!is(q, Kind::Number)) return false;
                   Fields h2 = h;
                   h2.Year = value(q);
                   return zonePart(q + 1, h2, k);
                 })))
          return true;
      }
    }
    // (11): N sep N sep N time
    const auto sep = [&](size_t q) { return isChar(q, u'-') || isChar(q, u'/'); };
    // "2021-03-05 10:00" gives Year 2021, Month 2 (the written 3 lowered by one) and Day 5.
    // Separators may be mixed, as in "2021/03-05".
    if (is(p, Kind::Number) && sep(p + 1) && is(p + 2, Kind::Number) && sep(p + 3) && is(p + 4, Kind::Number)) {
      Fields g = f;
      g.Year = value(p), g.Month = value(p + 2) - 1, g.Day = value(p + 4);
      if (time(p + 5, g, tail)) return true;
    }
    return false;
  }

  // time: clock; am-pm clock; clock am-pm
  bool time(size_t p, Fields f, const Next &k) {
    if (clock(p, f, k)) return true;
    if (is(p, Kind::Am) || is(p, Kind::Pm)) {
      Fields g = f;
      g.Pm = is(p, Kind::Pm);
      if (clock(p + 1, g, k)) return true;
    }
    // "10:00 PM" reaches this branch: the clock ends at the PM token, which this continuation
    // consumes before calling k.
    return clock(p, f, Next([&](size_t q, Fields &g) {
      if (!is(q, Kind::Am) && !is(q, Kind::Pm)) return false;
      Fields h = g;
      h.Pm = is(q, Kind::Pm);
      return k(q + 1, h);
    }));
  }

  // clock: N : N : N fraction; N : N
  bool clock(size_t p, Fields f, const Next &k) {
    // At least hh:mm is needed. Values are not range-checked here, so "99:99" is taken as written.
    if (!is(p, Kind::Number) || !isChar(p + 1, u':') || !is(p + 2, Kind::Number)) return false;
    f.Hours = value(p);
    f.Minutes = value(p + 2);
    if (isChar(p + 3, u':') && is(p + 4, Kind::Number)) {
      Fields g = f;
      g.Seconds = value(p + 4);
      // The digits after the dot are consumed but not stored.
      if (isChar(p + 5, u'.') && is(p + 6, Kind::Number) && k(p + 7, g)) return true;
      if (k(p + 5, g)) return true;
    }
    // Falling back to hh:mm resets the seconds to 0, and it also runs when the hh:mm:ss form
    // matched but nothing after it did.
    f.Seconds = 0;
    return k(p + 3, f);
  }

  // zone-part: zone-name offset comment
  bool zonePart(size_t p, Fields f, const Next &k) {
    // Four combinations are tried in order: name and offset, name only, offset only, neither. Each
    // may be followed by an empty "()" comment. "GMT+0100" gives ZoneOffset 0 and NumericOffset
    // 100, while "-0500" gives NumericOffset -500.
    for (int named = 1; named >= 0; named--) {
      size_t q = p;
      Fields g = f;
      if (named) {
        if (!is(q, Kind::Zone)) continue;
        g.ZoneOffset = value(q++);
      }
      for (int signed_ = 1; signed_ >= 0; signed_--) {
        size_t r = q;
        Fields h = g;
        if (signed_) {
          if (!(isChar(r, u'+') || isChar(r, u'-')) || !is(r + 1, Kind::Number)) continue;
          h.NumericOffset = isChar(r, u'-') ? -value(r + 1) : value(r + 1);
          r += 2;
        }
        if (isChar(r, u'(') && isChar(r + 1, u')') && k(r + 2, h)) return true;
        if (k(r, h)) return true;
      }
    }
    return false;
  }

  const std::vector<Token> &T_;
};

}  // namespace

// The token vector lives in this frame, so it outlasts the Grammar that refers to it.
std::optional<tLYNDateTextFields> LYNReadDateText(std::u16string_view text) {
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens)) return std::nullopt;
  return Grammar(tokens).run();
}
