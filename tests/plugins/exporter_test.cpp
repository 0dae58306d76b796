// The function exporter: every listed text resolves, the texts are unique, queries fill and null by
// position; and the entries reach the engine operations their texts name (operators, the packed forms,
// the string buffer entries, the host functions' fixed answers and errors).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/errors.h"
#include "plugins/export_types.h"
#include "plugins/function_exporter.h"

namespace {

using namespace LYNExportThunk;

// The entry under a text, as the C-callable type of the thunk the text should map to.
template <class F>
F *Entry(const char *text, F *) {
  // The text is converted from UTF-8 and looked up through the exporter's find, so only an exact,
  // listed text gives an address. The second argument only fixes F, so the address is cast to the
  // thunk's function-pointer type and called with that thunk's argument layout.
  void *address = LYNGetFunctionExporter().find(tLYNString::FromUtf8(text));
  EXPECT_NE(address, nullptr) << text;
  return reinterpret_cast<F *>(address);
}
// The thunk named here only supplies the pointer type; the lookup uses the text alone. A text that
// maps to some other thunk with the same signature is therefore caught only by what the call
// returns.
#define ENTRY(name, text) Entry(text, &LYNExportThunk::name)

std::string Utf8(const tLYNString &s) { return s.ToUtf8(); }

TEST(Exporter, EveryTextResolvesAndNoneRepeats) {
  // The count pins the table's size, so an entry added or dropped shows here even when every text
  // still resolves.
  const auto table = LYNExportedFunctions();
  EXPECT_EQ(table.size(), 292u);
  std::set<std::string> texts;
  std::vector<tLYNString> wide;
  std::vector<const char *> narrow;
  for (const tLYNExportedFunction &e : table) {
    // std::set::insert reports false for a text it already holds, so a repeated text fails here.
    EXPECT_TRUE(texts.insert(e.Text).second) << "repeated: " << e.Text;
    EXPECT_NE(e.Address, nullptr) << e.Text;
    wide.push_back(tLYNString::FromUtf8(e.Text));
    narrow.push_back(e.Text);
  }
  // The wide pointers are taken only after every push_back into wide, because a reallocation of
  // that vector would leave earlier c_str pointers dangling.
  std::vector<const tLYNChar *> wideTexts;
  for (const tLYNString &t : wide) wideTexts.push_back(t.c_str());
  // There is one output slot per text, in table order, and both queries must report success when
  // every text is known.
  std::vector<void *> byWide(table.size()), byNarrow(table.size());
  Exporter &exporter = LYNGetFunctionExporter();
  EXPECT_TRUE(exporter.QueryByWideNames(wideTexts.data(), byWide.data(), static_cast<uint32_t>(table.size())));
  EXPECT_TRUE(exporter.QueryByNarrowNames(narrow.data(), byNarrow.data(), static_cast<uint32_t>(table.size())));
  // Slot i must hold the address of table entry i. This shows the queries fill by input position
  // and not by any sorted order of their own.
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(byWide[i], table[i].Address) << table[i].Text;
    EXPECT_EQ(byNarrow[i], table[i].Address) << table[i].Text;
  }
}

TEST(Exporter, QueryFillsKnownAndNullsUnknownTexts) {
  struct Case {
    const char *text;
    bool found;
  };
  // The near misses show the match is exact: one space fewer or upper case gives no entry, and the
  // empty text gives none either.
  const Case cases[] = {
      {"lyn_int ::LYN_atoi(const lyn_char *)", true},
      {"lyn_int ::LYN_atoi(const lyn_char*)", false},  // spacing counts
      {"LYN_INT ::LYN_ATOI(CONST LYN_CHAR *)", false},  // so does case
      {"", false},
      {"void ::PXCBreathe()", true},
  };
  const char *narrow[std::size(cases)];
  std::vector<tLYNString> wide;
  const tLYNChar *wideTexts[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    narrow[i] = cases[i].text;
    wide.push_back(tLYNString::FromUtf8(cases[i].text));
  }
  for (size_t i = 0; i < std::size(cases); ++i) wideTexts[i] = wide[i].c_str();
  void *a[std::size(cases)], *b[std::size(cases)];
  // Every slot starts pointing at the array itself, which is not null, so a query that skipped an
  // unknown text instead of nulling its slot fails the found check.
  for (void *&p : a) p = &a;  // stale contents must be overwritten
  // One unknown text in the batch makes the whole query return false, yet the known positions are
  // still filled.
  EXPECT_FALSE(LYNGetFunctionExporter().QueryByNarrowNames(narrow, a, std::size(cases)));
  EXPECT_FALSE(LYNGetFunctionExporter().QueryByWideNames(wideTexts, b, std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(a[i] != nullptr, cases[i].found) << cases[i].text;
    // The wide and narrow queries must agree slot by slot, nulls included.
    EXPECT_EQ(a[i], b[i]) << cases[i].text;
  }
  // A count of 1 covers only the first case, which is known, so the result turns true. A count of
  // 0 looks at nothing and also reports true.
  EXPECT_TRUE(LYNGetFunctionExporter().QueryByNarrowNames(narrow, a, 1));
  EXPECT_TRUE(LYNGetFunctionExporter().QueryByNarrowNames(narrow, a, 0));
}

// The value operators: one entry per text, checked on integers, so that an entry mapped to its
// neighbour's operation shows.
TEST(Exporter, ValueOperatorsReachTheirOperations) {
  struct Case {
    const char *text;
    int64_t left, right, expected;
  };
  // The operands are chosen so that neighbouring operations give different answers: 7 and 3 give
  // 10, 4, 21, 2, 1 and 56 for +, -, *, idiv, % and <<. -16 >> 2 gives -4, which shows the shift
  // keeps the sign.
  const Case cases[] = {
      {"tLYNVariant tLYNVariant::operator +(const tLYNVariant &) const", 7, 3, 10},
      {"tLYNVariant tLYNVariant::operator -(const tLYNVariant &) const", 7, 3, 4},
      {"tLYNVariant tLYNVariant::operator *(const tLYNVariant &) const", 7, 3, 21},
      {"tLYNVariant tLYNVariant::idiv(const tLYNVariant &) const", 7, 3, 2},
      {"tLYNVariant tLYNVariant::operator %(const tLYNVariant &) const", 7, 3, 1},
      {"tLYNVariant tLYNVariant::operator <<(const tLYNVariant &) const", 7, 3, 56},
      {"tLYNVariant tLYNVariant::operator >>(const tLYNVariant &) const", -16, 2, -4},
      {"tLYNVariant tLYNVariant::operator &(const tLYNVariant &) const", 6, 3, 2},
      {"tLYNVariant tLYNVariant::operator |(const tLYNVariant &) const", 6, 3, 7},
      {"tLYNVariant tLYNVariant::operator ^(const tLYNVariant &) const", 6, 3, 5},
      {"tLYNVariant tLYNVariant::operator ==(const tLYNVariant &) const", 3, 3, 1},
      {"tLYNVariant tLYNVariant::operator !=(const tLYNVariant &) const", 3, 3, 0},
      {"tLYNVariant tLYNVariant::operator <(const tLYNVariant &) const", 2, 3, 1},
      {"tLYNVariant tLYNVariant::operator >(const tLYNVariant &) const", 2, 3, 0},
      {"tLYNVariant tLYNVariant::operator <=(const tLYNVariant &) const", 3, 3, 1},
      {"tLYNVariant tLYNVariant::operator >=(const tLYNVariant &) const", 2, 3, 0},
      {"tLYNVariant tLYNVariant::operator ||(const tLYNVariant &) const", 0, 5, 1},
      {"tLYNVariant tLYNVariant::operator &&(const tLYNVariant &) const", 4, 0, 0},
  };
  for (const Case &c : cases) {
    // Every binary operator entry shares the (this, right, result) shape of tLYNVariant_add, so
    // the add thunk only gives the pointer type and the text picks the operation.
    auto *op = Entry(c.text, &LYNExportThunk::tLYNVariant_add);
    const tLYNVariant l(c.left), r(c.right);
    // The result goes into raw storage, so the thunk must construct it in place; the destructor is
    // called by hand at the end of each round.
    alignas(tLYNVariant) unsigned char storage[sizeof(tLYNVariant)];
    auto *result = reinterpret_cast<tLYNVariant *>(storage);
    op(&l, &r, result);
    EXPECT_EQ(result->AsInteger(), c.expected) << c.text;
    EXPECT_EQ(l.AsInteger(), c.left) << c.text;  // the left value is not changed
    result->~tLYNVariant();
  }
  struct Assign {
    const char *text;
    int64_t left, right, expected;
  };
  // rbitshiftequal on -1 by 60 gives 15: the all-ones 64-bit pattern shifted with zero fill leaves
  // four ones. This tells it apart from >>=, which keeps the sign.
  const Assign assigns[] = {
      {"void tLYNVariant::operator +=(const tLYNVariant &)", 7, 3, 10},
      {"void tLYNVariant::operator -=(const tLYNVariant &)", 7, 3, 4},
      {"void tLYNVariant::operator *=(const tLYNVariant &)", 7, 3, 21},
      {"void tLYNVariant::idivequal(const tLYNVariant &)", 7, 3, 2},
      {"void tLYNVariant::operator %=(const tLYNVariant &)", 7, 3, 1},
      {"void tLYNVariant::operator <<=(const tLYNVariant &)", 7, 3, 56},
      {"void tLYNVariant::operator >>=(const tLYNVariant &)", -16, 2, -4},
      {"void tLYNVariant::rbitshiftequal(const tLYNVariant &)", -1, 60, 15},
      {"void tLYNVariant::operator &=(const tLYNVariant &)", 6, 3, 2},
      {"void tLYNVariant::operator |=(const tLYNVariant &)", 6, 3, 7},
      {"void tLYNVariant::operator ^=(const tLYNVariant &)", 6, 3, 5},
      {"void tLYNVariant::logicalorequal(const tLYNVariant &)", 0, 5, 1},
      {"void tLYNVariant::logicalandequal(const tLYNVariant &)", 4, 0, 0},
  };
  for (const Assign &c : assigns) {
    // The assignment entries share the (this, right) shape of tLYNVariant_add_assign and change l
    // in place.
    auto *op = Entry(c.text, &LYNExportThunk::tLYNVariant_add_assign);
    tLYNVariant l(c.left);
    const tLYNVariant r(c.right);
    op(&l, &r);
    EXPECT_EQ(l.AsInteger(), c.expected) << c.text;
  }
}

TEST(Exporter, PackedFormsAdvanceTheCursor) {
  // Each packed value is a type tag followed by its payload. The integer takes eight little-endian
  // bytes, so 0x2A low and 0x80 high give 0x800000000000002A. The string and the octet data each
  // take a four-byte count and then 16-bit units or bytes. The last text has no tag.
  const uint8_t bytes[] = {
      vtInteger, 0x2A, 0, 0, 0, 0, 0, 0, 0x80,   // integer
      vtString, 2, 0, 0, 0, 'h', 0, 'i', 0,       // "hi"
      vtOctet, 3, 0, 0, 0, 1, 2, 3,               // <% 01 02 03 %>
      2, 0, 0, 0, 'o', 0, 'k', 0,                 // a bare text
  };
  const uint8_t *cursor = bytes;
  tLYNVariant values[3];
  auto *make = ENTRY(tLYNVariant_ctor_13, "tLYNVariant::tLYNVariant(const lyn_uint8 * *)");
  for (tLYNVariant &v : values) {
    // The array's default-constructed value is destroyed first, because the thunk constructs into
    // the same storage.
    v.~tLYNVariant();
    // make reads at the cursor and moves it past what it used, so each value starts where the
    // previous one ended.
    make(&v, &cursor);
  }
  EXPECT_EQ(values[0].AsInteger(), static_cast<int64_t>(0x800000000000002Aull));
  EXPECT_EQ(Utf8(values[1].AsString()), "hi");
  ASSERT_TRUE(values[2].IsOctet());
  EXPECT_EQ(values[2].RawOctet()->Length, 3u);
  // The bare text is read by the string allocator and not by the variant constructor, and the
  // returned body is handed to tLYNString::Adopt for the comparison.
  tLYNVariantString *text = ENTRY(LYNAllocVariantString_5, "tLYNVariantString * ::LYNAllocVariantString(const lyn_uint8 * *)")(&cursor);
  EXPECT_EQ(Utf8(tLYNString::Adopt(text)), "ok");
  // The cursor landing exactly on the end shows that each reader took its own bytes and no more.
  EXPECT_EQ(cursor, bytes + sizeof bytes);
}

TEST(Exporter, StringEntriesKeepTheHandleRules) {
  // A buffer of four units filled in place, cut at its terminator by FixLen.
  tLYNString s;
  // The default string is destroyed so the constructor thunk can build in its storage.
  s.~tLYNString();
  ENTRY(tLYNString_ctor_6, "tLYNString::tLYNString(const tLYNStringBufferLength)")(&s, tLYNStringBufferLength{4});
  EXPECT_EQ(s.Length(), 4u);
  // After the writes through buf, shared must still hold four units starting with a zero unit.
  // That holds only if the buffer constructor zero-filled and Independ gave s a body of its own.
  const tLYNString shared = s;  // Independ must not write into a shared body
  tLYNChar *buf = ENTRY(tLYNString_Independ, "lyn_char * tLYNString::Independ()")(&s);
  buf[0] = u'a';
  buf[1] = u'b';
  // FixLen cuts at the first zero unit: 'a', 'b', 0, 0 becomes "ab".
  ENTRY(tLYNString_FixLen, "void tLYNString::FixLen()")(&s);
  EXPECT_EQ(Utf8(s), "ab");
  EXPECT_EQ(shared.Length(), 4u);
  EXPECT_EQ(shared.c_str()[0], 0);

  tLYNString out;
  // The literal is split before "d" so the \x01 escape does not take d as another hex digit.
  const tLYNString odd = tLYNString::FromUtf8("a\"b\\c\n\x01" "d");
  ENTRY(tLYNString_EscapeC, "void tLYNString::EscapeC(tLYNString &) const")(&odd, &out);
  tLYNString back;
  ENTRY(tLYNString_UnescapeC, "void tLYNString::UnescapeC(tLYNString &) const")(&out, &back);
  // Escaping and then unescaping must give back the original, including the quote, backslash,
  // newline and control character.
  EXPECT_EQ(back, odd) << Utf8(out);

  char narrow[4];
  const tLYNString longer(u"abcdef");
  // A buffer of 4 leaves room for three characters and the terminator, so "abcdef" becomes "abc".
  ENTRY(tLYNString_ToNarrowStr, "void tLYNString::ToNarrowStr(lyn_nchar *,lyn_int) const")(&longer, narrow, 4);
  EXPECT_STREQ(narrow, "abc");

  struct Atoi {
    const char16_t *text;
    int32_t value;
  };
  // Leading spaces are skipped, a sign is taken, reading stops at the first non-digit, and an
  // empty text or one starting with a letter gives 0.
  for (const Atoi &c : {Atoi{u"42", 42}, Atoi{u"  -17x", -17}, Atoi{u"+5", 5}, Atoi{u"", 0}, Atoi{u"x1", 0}})
    EXPECT_EQ(ENTRY(LYN_atoi, "lyn_int ::LYN_atoi(const lyn_char *)")(c.text), c.value);
  // Compared without case, "abc" and "ABD" differ first at c against d, which gives a negative
  // result. With a limit of 2, only "ab" is compared, which gives 0.
  EXPECT_LT(ENTRY(LYN_stricmp, "lyn_int ::LYN_stricmp(const lyn_char *,const lyn_char *)")(u"abc", u"ABD"), 0);
  EXPECT_EQ(ENTRY(LYN_strnicmp, "lyn_int ::LYN_strnicmp(const lyn_char *,const lyn_char *,size_t)")(u"abc", u"ABD", 2), 0);
  tLYNString hex;
  hex.~tLYNString();
  // A width of 6 pads 0xBEEF with zeros on the left, giving upper-case "00BEEF" written into the
  // destroyed string's storage.
  ENTRY(LYNInt32ToHex, "tLYNString ::LYNInt32ToHex(lyn_uint32,int)")(0xBEEF, 6, &hex);
  EXPECT_EQ(Utf8(hex), "00BEEF");
}

TEST(Exporter, HostFunctionsAnswerAndRaise) {
  int32_t v[3] = {0, 0, 0};
  ENTRY(PXCGetLYNVersion, "void ::PXCGetLYNVersion(lyn_int &,lyn_int &,lyn_int &)")(&v[0], &v[1], &v[2]);
  // The three parts are folded as major*10000 + minor*100 + patch: 2, 4 and 28 give 20428,
  // matching the "2.4.28" in the texts below.
  EXPECT_EQ(v[0] * 10000 + v[1] * 100 + v[2], 20428);
  struct Text {
    const char *text;
    const char *expected;
  };
  for (const Text &c : {Text{"ttstr ::PXCGetAboutString()", "PXC Dummy core version 0.0.0.0 ( LYN2 version 2.4.28 )"},
                        Text{"ttstr ::PXCGetVersionInformation()", "PXC Dummy core /0.0.0.0 LYN2/2.4.28"},
                        Text{"ttstr ::PXCGetVersionString()", "0.0.0.0"},
                        Text{"ttstr ::PXCGetPlatformName()", "Unknown"}, Text{"ttstr ::PXCGetOSName()", "Unknown"}}) {
    tLYNString s;
    s.~tLYNString();
    // All five text functions take only a result pointer, so PXCGetOSName's thunk type serves for
    // each.
    Entry(c.text, &LYNExportThunk::PXCGetOSName)(&s);
    EXPECT_EQ(Utf8(s), c.expected);
  }

  // Only eLYNError is caught and turned into its message. Any other exception leaves the test, and
  // a call that returns normally yields the sentinel text.
  auto raised = [](auto &&call) {
    try {
      call();
    } catch (const eLYNError &e) {
      return Utf8(e.GetMessage());
    }
    return std::string("(nothing raised)");
  };
  const tLYNString one(u"one"), two(u"two");
  EXPECT_EQ(raised([] { ENTRY(PXCThrowPluginUnboundFunctionError, "void ::PXCThrowPluginUnboundFunctionError(const char *)")("f()"); }),
            "Export Function f() not found.");
  // With no arguments given, %1 is left in the message as written.
  EXPECT_EQ(raised([] { ENTRY(PXCThrowExceptionMessage, "void ::PXCThrowExceptionMessage(const lyn_char *)")(u"plain %1"); }),
            "plain %1");
  EXPECT_EQ(raised([&] {
              // Placeholders are filled by number, not by position in the text, so "%2-%1" with
              // one and two gives "two-one".
              ENTRY(PXCThrowExceptionMessage_3,
                    "void ::PXCThrowExceptionMessage(const lyn_char *,const ttstr &,const ttstr &)")(u"%2-%1", &one, &two);
            }),
            "two-one");
  EXPECT_EQ(raised([&] {
              // The integer argument is written in decimal, sign included.
              ENTRY(PXCThrowExceptionMessage_4, "void ::PXCThrowExceptionMessage(const lyn_char *,const ttstr &,lyn_int)")(
                  u"%1 %2", &one, -3);
            }),
            "one -3");
}

}  // namespace
