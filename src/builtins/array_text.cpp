#include "builtins/array_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr tLYNChar kCR = 13;
constexpr size_t kBatchUnits = size_t{1} << 17;  // texts from this size on cut into batch-made strings
constexpr tLYNChar kLF = 10;

// The first CR or LF in [p, end), or end.
inline const tLYNChar *FindLineBreak(const tLYNChar *p, const tLYNChar *end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi16(kCR);
  const __m128i lf = _mm_set1_epi16(kLF);
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
    if (mask) return p + (std::countr_zero(static_cast<unsigned>(mask)) >> 1);
    p += 8;
  }
#endif
  while (p < end && *p != kCR && *p != kLF) ++p;
  return p;
}

// The first unit equal to c in [p, end), or end.
inline const tLYNChar *FindUnit(const tLYNChar *p, const tLYNChar *end, tLYNChar c) {
#if defined(__SSE2__)
  const __m128i cv = _mm_set1_epi16(static_cast<short>(c));
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, cv));
    if (mask) return p + (std::countr_zero(static_cast<unsigned>(mask)) >> 1);
    p += 8;
  }
#endif
  while (p < end && *p != c) ++p;
  return p;
}

// Numbers of units equal to a and to b in [p, end).
inline void CountUnits(const tLYNChar *p, const tLYNChar *end, tLYNChar a, tLYNChar b, size_t &na, size_t &nb) {
  na = nb = 0;
#if defined(__SSE2__)
  const __m128i av = _mm_set1_epi16(static_cast<short>(a));
  const __m128i bv = _mm_set1_epi16(static_cast<short>(b));
  // Per-lane counters (a match subtracts -1), summed before they can overflow.
  while (end - p >= 8) {
    __m128i ca = _mm_setzero_si128(), cb = _mm_setzero_si128();
    const tLYNChar *stop = p + std::min<size_t>(static_cast<size_t>(end - p) & ~size_t{7}, size_t{8} * 32767);
    for (; p < stop; p += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      ca = _mm_sub_epi16(ca, _mm_cmpeq_epi16(v, av));
      cb = _mm_sub_epi16(cb, _mm_cmpeq_epi16(v, bv));
    }
    alignas(16) uint16_t la[8], lb[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(la), ca);
    _mm_store_si128(reinterpret_cast<__m128i *>(lb), cb);
    for (int k = 0; k < 8; ++k) {
      na += la[k];
      nb += lb[k];
    }
  }
#endif
  for (; p < end; ++p) {
    na += *p == a;
    nb += *p == b;
  }
}

inline size_t DecimalLength(uint64_t v) {
  size_t n = 1;
  for (; v >= 10000; v /= 10000) n += 4;
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

inline size_t IntegerTextLength(int64_t v) {
  return v < 0 ? 1 + DecimalLength(0 - static_cast<uint64_t>(v)) : DecimalLength(static_cast<uint64_t>(v));
}

// Writes the decimal text of v, which is `len` units long, at dst (the integer's string form).
inline void WriteInteger(tLYNChar *dst, int64_t v, size_t len) {
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  tLYNChar *p = dst + len;
  do {
    *--p = static_cast<tLYNChar>(u'0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = u'-';
}

inline void AppendInteger(std::u16string &out, int64_t v) {
  const size_t len = IntegerTextLength(v);
  const size_t at = out.size();
  out.resize(at + len);
  WriteInteger(out.data() + at, v, len);
}

inline void AppendView(std::u16string &out, const tLYNString &s) { out.append(s.c_str(), s.Length()); }

}  // namespace

void LYNArrayAppendLines(tLYNArrayNI &ni, std::u16string_view text, tLYNStringBatch *batch) {
  const tLYNChar *p = text.data();
  const tLYNChar *const end = p + text.size();
  if (p == end) return;
  size_t lf = 0, cr = 0;
  CountUnits(p, end, kLF, kCR, lf, cr);
  ni.Reserve(ni.Count() + (lf > cr ? lf : cr) + 1);
  if (text.size() < kBatchUnits) batch = nullptr;  // a chunk would mostly stay empty
  for (;;) {
    const tLYNChar *e = FindLineBreak(p, end);
    if (batch)
      ni.AddString(*batch, p, static_cast<size_t>(e - p));
    else
      ni.AddString(p, static_cast<size_t>(e - p));
    if (e == end) return;
    e += (*e == kCR && e + 1 < end && e[1] == kLF) ? 2 : 1;
    if (e == end) return;
    p = e;
  }
}

void LYNArrayLoadLines(tLYNArrayNI &ni, iLYNTextReadStream &stream) {
  // Every unit is looked at once: a piece is cut where its lines end, and the line still open at its
  // end grows in place (one string, which becomes the item as it is), so a long line costs its own
  // size and no rescans.
  constexpr size_t kPieceBytes = size_t{1} << 20;
  std::u16string piece;
  tLYNString line;      // the text of the open line so far
  bool skipLF = false;  // the last piece ended with CR: an LF starting the next one ends the same line
  tLYNStringBatch batch;
  for (;;) {
    piece.clear();
    if (stream.ReadAppend(piece, kPieceBytes) == 0) break;
    std::u16string_view p(piece);
    if (skipLF && p[0] == kLF) p.remove_prefix(1);
    skipLF = false;
    const size_t first = static_cast<size_t>(FindLineBreak(p.data(), p.data() + p.size()) - p.data());
    if (first == p.size()) {
      line.Append(p.data(), p.size());
      continue;
    }
    if (!line.IsEmpty()) {
      // The open line ends at the first break.
      line.Append(p.data(), first);
      ni.AddString(std::move(line));
      line = tLYNString();
      const bool pair = p[first] == kCR && first + 1 < p.size() && p[first + 1] == kLF;
      skipLF = p[first] == kCR && first + 1 == p.size();
      p.remove_prefix(first + (pair ? 2 : 1));
    }
    // The complete lines end at the last break; the rest opens the next line.
    const size_t last = p.find_last_of(u"\r\n");
    if (last == std::u16string_view::npos) {
      line = tLYNString(p);
      continue;
    }
    LYNArrayAppendLines(ni, p.substr(0, last + 1), &batch);
    skipLF = p[last] == kCR && last + 1 == p.size();
    line = tLYNString(p.substr(last + 1));
  }
  if (!line.IsEmpty()) ni.AddString(std::move(line));
}

void LYNArrayAppendSplit(tLYNArrayNI &ni, std::u16string_view text, std::u16string_view delimiters,
                         bool purgeEmpty) {
  const tLYNChar *p = text.data();
  const tLYNChar *const end = p + text.size();
  tLYNStringBatch batch;
  tLYNStringBatch *const useBatch = text.size() >= kBatchUnits ? &batch : nullptr;
  auto piece = [&](const tLYNChar *from, const tLYNChar *to) {
    if (purgeEmpty && to == from) return;
    if (useBatch)
      ni.AddString(*useBatch, from, static_cast<size_t>(to - from));
    else
      ni.AddString(from, static_cast<size_t>(to - from));
  };
  if (delimiters.size() == 1) {
    const tLYNChar d = delimiters[0];
    size_t count = 0, unused = 0;
    CountUnits(p, end, d, d, count, unused);
    ni.Reserve(ni.Count() + count + 1);
    for (;;) {
      const tLYNChar *e = FindUnit(p, end, d);
      piece(p, e);
      if (e == end) return;
      p = e + 1;
    }
  }
  // Several delimiters: a bit set for the first 256 code units, the list for the others.
  uint64_t low[4] = {0, 0, 0, 0};
  bool high = false;
  for (tLYNChar c : delimiters) {
    if (c < 256)
      low[c >> 6] |= uint64_t{1} << (c & 63);
    else
      high = true;
  }
  auto isDelimiter = [&](tLYNChar c) {
    if (c < 256) return ((low[c >> 6] >> (c & 63)) & 1) != 0;
    return high && delimiters.find(c) != std::u16string_view::npos;
  };
  const tLYNChar *start = p;
  for (; p < end; ++p) {
    if (isDelimiter(*p)) {
      piece(start, p);
      start = p + 1;
    }
  }
  piece(start, end);
}

tLYNString LYNArrayJoinItems(const tLYNArrayItems &items, std::u16string_view delimiter, bool purgeVoid) {
  // First the exact length (reals and objects get their string forms here, once), then one body of
  // that length is filled.
  std::vector<tLYNString> forms;
  size_t total = 0, emitted = 0;
  for (const tLYNVariant &v : items) {
    if (purgeVoid && v.IsVoid()) continue;
    ++emitted;
    switch (v.Type()) {
      case vtVoid: break;
      case vtString: total += v.RawString() ? static_cast<size_t>(v.RawString()->Length) : 0; break;
      case vtInteger: total += IntegerTextLength(v.RawInteger()); break;
      default:  // reals and objects; an octet raises
        forms.push_back(v.AsString());
        total += forms.back().Length();
        break;
    }
  }
  if (emitted > 1) total += (emitted - 1) * delimiter.size();
  if (total == 0) return tLYNString();
  tLYNVariantString *body = LYNAllocateStringBody();
  tLYNString joined = tLYNString::Adopt(body);  // gives the body back if reserving fails
  tLYNChar *const start = body->Reserve(total);
  tLYNChar *dst = start;
  size_t form = 0;
  bool first = true;
  for (const tLYNVariant &v : items) {
    if (purgeVoid && v.IsVoid()) continue;
    if (!first && !delimiter.empty()) {
      std::memcpy(dst, delimiter.data(), delimiter.size() * sizeof(tLYNChar));
      dst += delimiter.size();
    }
    first = false;
    switch (v.Type()) {
      case vtVoid: break;
      case vtString:
        if (const tLYNVariantString *s = v.RawString()) {
          std::memcpy(dst, s->Text(), static_cast<size_t>(s->Length) * sizeof(tLYNChar));
          dst += s->Length;
        }
        break;
      case vtInteger: {
        const size_t len = IntegerTextLength(v.RawInteger());
        WriteInteger(dst, v.RawInteger(), len);
        dst += len;
        break;
      }
      default: {
        const tLYNString &s = forms[form++];
        if (s.Length()) std::memcpy(dst, s.c_str(), s.Length() * sizeof(tLYNChar));
        dst += s.Length();
        break;
      }
    }
  }
  *dst = 0;
  body->Length = static_cast<int32_t>(dst - start);
  return joined;
}

void LYNArrayWriteLines(const tLYNArrayItems &items, iLYNTextWriteStream &stream, std::u16string_view lineEnding) {
  constexpr size_t kChunk = size_t{1} << 20;  // code units handed to the stream at once
  std::u16string out;
  out.reserve(kChunk + 4096);
  for (size_t i = 0; i < items.size(); ++i) {
    const tLYNVariant &v = items[i];
    switch (v.Type()) {
      case vtString:
        if (const tLYNVariantString *s = v.RawString()) out.append(s->Text(), static_cast<size_t>(s->Length));
        break;
      case vtInteger: AppendInteger(out, v.RawInteger()); break;
      case vtReal: AppendView(out, LYNRealToString(v.RawReal())); break;
      default: break;
    }
    out.append(lineEnding);
    if (out.size() >= kChunk) {
      stream.WriteView(out);
      out.clear();
    }
  }
  if (!out.empty()) stream.WriteView(out);
}
