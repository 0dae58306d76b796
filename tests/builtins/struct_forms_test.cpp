// The structured text and binary forms: what the writers produce for each kind of value, what the reader
// makes of every type byte (and of damaged or forged data), and round trips of trees with every value kind.
#include <string>
#include <vector>

#include "struct_support.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Text form

TEST_F(StructForms, TextFormTable) {
  const struct {
    const char *expression;
    const char *text;
  } cases[] = {
      {"%[]", "(const) %[\n]"},
      {"[]", "(const) [\n]"},
      {R"(%["a" => 1, "b" => ["x"]])", "(const) %[\n \"a\" => 1,\n \"b\" => (const) [\n  \"x\"\n ]\n]"},
      {"[[], %[], [[1]]]",
       "(const) [\n (const) [\n ],\n (const) %[\n ],\n (const) [\n  (const) [\n   1\n  ]\n ]\n]"},
      {R"(["a\"b\\c", "tab\there\nline", "\x01" + "1", "", "'q'", "あ"])",
       "(const) [\n \"a\\\"b\\\\c\",\n \"tab\\there\\nline\",\n \"\\x01\\x31\",\n \"\",\n \"\\'q\\'\",\n \"\u3042\"\n]"},
      {"[0, -1, 9223372036854775807, -9223372036854775808]",
       "(const) [\n 0,\n -1,\n 9223372036854775807,\n -9223372036854775808\n]"},
      {"[1.5, -0.75, 0.0, -0.0, NaN, Infinity, -Infinity, 0x1p-1074]",
       "(const) [\n 0x1.8000000000000p0 /* 1.5 */,\n -0x1.8000000000000p-1 /* -0.75 */,\n +0.0 /* +0.0 */,\n"
       " -0.0 /* -0.0 */,\n NaN /* NaN */,\n +Infinity /* +Infinity */,\n -Infinity /* -Infinity */,\n"
       " 0x0.0000000000001p-1022 /* 4.94065645841247e-324 */\n]"},
      {"[void, <% %>, <% 01 ff %>, null]", "(const) [\n void,\n <%  %>,\n <% 01 FF %>,\n null\n]"},
      {R"(%["a b" => %["q\"" => %[]]])", "(const) %[\n \"a b\" => (const) %[\n  \"q\\\"\" => (const) %[\n  ]\n ]\n]"},
      // An object value is written through its context object: here the array a method is bound to.
      {"(function() { var x = [5]; return [x.add]; })()", "(const) [\n (const) [\n  5\n ]\n]"},
  };
  for (const auto &c : cases) EXPECT_EQ(Text(Eval(c.expression)), c.text) << c.expression;
}

TEST_F(StructForms, TextFormLineEndingIsTheEngines) {
  LYNSetLineEnding(tLYNString(u"\r\n"));
  EXPECT_EQ(Text(Eval("[1, %[]]")), "(const) [\r\n 1,\r\n (const) %[\r\n ]\r\n]");
  LYNSetLineEnding(tLYNString(u"|"));
  EXPECT_EQ(Text(Eval("[1]")), "(const) [| 1|]");
}

TEST_F(StructForms, TextFormOfRecursionAndForeignObjects) {
  // The root and every container being written are on the stack; met again they are comments.
  tLYNVariant tree = Eval("(function() { var a = [1, %[]]; a[1].up = a; a.add(a[1]); a.add(a); return a; })()");
  EXPECT_EQ(Text(tree),
            "(const) [\n 1,\n (const) %[\n  \"up\" => null /* object recursion detected */\n ],\n (const) %[\n"
            "  \"up\" => null /* object recursion detected */\n ],\n null /* object recursion detected */\n]");
  // A dictionary holding itself.
  tLYNVariant self = Eval("(function() { var d = %[]; d.me = d; return d; })()");
  EXPECT_EQ(Text(self), "(const) %[\n \"me\" => null /* object recursion detected */\n]");

  // Any other object: its object text in a comment.
  tLYNVariant foreign = Eval("[function() {}]");
  const tLYNVariant &function = (*LYNGetArrayNI(foreign.RawObject()))[0];
  EXPECT_EQ(Text(foreign),
            "(const) [\n null /* (object) \"" + LYNObjectToString(function.RawClosure()).Escape().ToUtf8() + "\" */\n]");

  // The cycles are broken so that everything is freed.
  LYNClearDictionary(LYNGetArrayNI(tree.RawObject())->Items()[1].RawObject());
  LYNGetArrayNI(tree.RawObject())->Clear();
  LYNClearDictionary(self.RawObject());
}

// ---------------------------------------------------------------------------------------------------
// Binary form, writing

tLYNVariant Voids(size_t n) {
  tLYNVariant array = LYNCreateArrayValue();
  LYNGetArrayNI(array.RawObject())->Resize(n);
  return array;
}

tLYNVariant Entries(size_t n) {
  tLYNVariant dictionary = LYNCreateDictionaryValue(static_cast<int64_t>(n));
  const tLYNVariant one(int64_t{1});
  for (size_t i = 0; i < n; ++i) {
    const tLYNString name = u"k" + tLYNString::FromInteger(static_cast<int64_t>(i));
    dictionary.RawObject()->PropertySet(MemberEnsure, name.c_str(), nullptr, &one, dictionary.RawObject());
  }
  return dictionary;
}

tLYNVariant Units(size_t n) { return tLYNVariant(tLYNString(std::u16string(n, u'x'))); }

tLYNVariant Bytes(size_t n) {
  const std::string bytes(n, '\x5A');
  return tLYNVariant(reinterpret_cast<const uint8_t *>(bytes.data()), n);
}

TEST_F(StructForms, BinaryWriterTakesTheShortestForm) {
  const tLYNVariant nullObject(static_cast<iLYNDispatch2 *>(nullptr), nullptr);
  const struct {
    const char *what;
    tLYNVariant value;
    const char *prefix;  // the first bytes
    size_t size;         // all bytes
  } cases[] = {
      {"0", int64_t{0}, "00", 1},
      {"127", int64_t{127}, "7F", 1},
      {"128", int64_t{128}, "CC 80", 2},
      {"255", int64_t{255}, "CC FF", 2},
      {"256", int64_t{256}, "CD 00 01", 3},
      {"65535", int64_t{65535}, "CD FF FF", 3},
      {"65536", int64_t{65536}, "CE 00 00 01 00", 5},
      {"2^32-1", int64_t{4294967295}, "CE FF FF FF FF", 5},
      {"2^32", int64_t{4294967296}, "CF 00 00 00 00 01 00 00 00", 9},
      {"max", INT64_MAX, "CF FF FF FF FF FF FF FF 7F", 9},
      {"-1", int64_t{-1}, "D0 FF", 2},
      {"-128", int64_t{-128}, "D0 80", 2},
      {"-129", int64_t{-129}, "D1 7F FF", 3},
      {"-32768", int64_t{-32768}, "D1 00 80", 3},
      {"-32769", int64_t{-32769}, "D2 FF 7F FF FF", 5},
      {"-2^31", int64_t{INT32_MIN}, "D2 00 00 00 80", 5},
      {"-2^31-1", int64_t{INT32_MIN} - 1, "D3 FF FF FF 7F FF FF FF FF", 9},
      {"min", INT64_MIN, "D3 00 00 00 00 00 00 00 80", 9},
      {"1.5", 1.5, "CB 00 00 00 00 00 00 F8 3F", 9},
      {"-0.0", -0.0, "CB 00 00 00 00 00 00 00 80", 9},
      {"void", tLYNVariant(), "C1", 1},
      {"null", nullObject, "C0", 1},
      {"\"\"", Units(0), "A0", 1},
      {"\"ab\"", tLYNVariant(u"ab"), "A2 61 00 62 00", 5},
      {"31 units", Units(31), "BF 78 00", 63},
      {"32 units", Units(32), "C4 20 78 00", 66},
      {"255 units", Units(255), "C4 FF", 2 + 510},
      {"256 units", Units(256), "C5 00 01", 3 + 512},
      {"65535 units", Units(65535), "C5 FF FF", 3 + 131070},
      {"65536 units", Units(65536), "C6 00 00 01 00", 5 + 131072},
      {"empty octet", Bytes(0), "D4", 1},
      {"5 bytes", Bytes(5), "D9 5A", 6},
      {"6 bytes", Bytes(6), "DA 06 00 5A", 9},
      {"65535 bytes", Bytes(65535), "DA FF FF", 3 + 65535},
      {"65536 bytes", Bytes(65536), "DB 00 00 01 00", 5 + 65536},
      {"[]", Voids(0), "90", 1},
      {"15 items", Voids(15), "9F C1", 16},
      {"16 items", Voids(16), "DC 10 00 C1", 19},
      {"65535 items", Voids(65535), "DC FF FF", 3 + 65535},
      {"65536 items", Voids(65536), "DD 00 00 01 00", 5 + 65536},
      {"%[]", Entries(0), "80", 1},
      {"1 entry", Entries(1), "81 A2 6B 00 30 00 01", 7},
      {"15 entries", Entries(15), "8F", 0},
      {"16 entries", Entries(16), "DE 10 00", 0},
      {"65536 entries", Entries(65536), "DF 00 00 01 00", 0},
  };
  for (const auto &c : cases) {
    const std::string bytes = Binary(c.value);
    const std::string prefix = Unhex(c.prefix);
    EXPECT_EQ(Hex(bytes.substr(0, prefix.size())), c.prefix) << c.what;
    if (c.size) {
      EXPECT_EQ(bytes.size(), c.size) << c.what;
    }
  }
}

TEST_F(StructForms, BinaryWriterObjects) {
  // Containers through their context object; containers being written and other objects as null objects.
  EXPECT_EQ(Hex(Binary(Eval("(function() { var x = [5]; return [x.add]; })()"))), "91 91 05");
  EXPECT_EQ(Hex(Binary(Eval("[function() {}, null]"))), "92 C0 C0");
  tLYNVariant self = Eval("(function() { var d = %[]; d.me = d; return [d]; })()");
  EXPECT_EQ(Hex(Binary(self)), "91 81 A2 6D 00 65 00 C0");
  LYNClearDictionary(LYNGetArrayNI(self.RawObject())->Items()[0].RawObject());
}

// ---------------------------------------------------------------------------------------------------
// Binary form, reading

TEST_F(StructForms, BinaryReaderTable) {
  const std::string kReadError = "error: Read error";
  const struct {
    const char *bytes;
    std::string tree;
  } cases[] = {
      // Each first byte, at the edges of its range.
      {"00", "0"},
      {"7F", "127"},
      {"E0", "224"},
      {"FF", "255"},
      {"C2", "1"},
      {"C3", "0"},
      {"C1", "void"},
      {"C0", "null"},
      {"CA 00 00 C0 3F", "0x1.8000000000000p0"},
      {"CB 00 00 00 00 00 00 F8 3F", "0x1.8000000000000p0"},
      {"CC FF", "255"},
      {"CD 34 12", "4660"},
      {"CE FF FF FF FF", "4294967295"},
      {"CF FF FF FF FF FF FF FF FF", "-1"},
      {"D0 80", "-128"},
      {"D1 00 80", "-32768"},
      {"D2 00 00 00 80", "-2147483648"},
      {"D3 00 00 00 00 00 00 00 80", "-9223372036854775808"},
      {"D4", "<>"},
      {"D9 01 02 03 04 05", "<01 02 03 04 05>"},
      {"DA 02 00 AB CD", "<AB CD>"},
      {"DB 01 00 00 00 EE", "<EE>"},
      {"A0", "\"\""},
      {"A2 61 00 62 00", "\"ab\""},
      {"C4 01 41 00", "\"A\""},
      {"C5 02 00 41 00 42 00", "\"AB\""},
      {"C6 01 00 00 00 42 30", "\"\u3042\""},
      {"90", "[]"},
      {"92 01 C1", "[1,void]"},
      {"DC 01 00 05", "[5]"},
      {"DD 01 00 00 00 05", "[5]"},
      {"80", "{}"},
      {"81 A1 61 00 01", "{a:1}"},
      {"DE 01 00 A1 61 00 01", "{a:1}"},
      {"DF 01 00 00 00 A1 61 00 01", "{a:1}"},
      {"81 C4 01 61 00 01", "{a:1}"},
      {"81 C5 01 00 61 00 01", "{a:1}"},
      {"81 C6 01 00 00 00 61 00 01", "{a:1}"},
      {"82 A1 61 00 01 A1 61 00 02", "{a:2}"},  // a later entry of the same name wins
      {"91 91 81 A1 78 00 90", "[[{x:[]}]]"},
      // Lengths and counts are little-endian: read the other way round they ask for more than there is.
      {"C5 00 02 41 00 42 00", kReadError},
      {"C6 00 00 00 01 41 00", kReadError},
      {"DA 00 02 AB CD", kReadError},
      {"DC 00 01 05", kReadError},
      {"DE 00 01 A1 61 00 01", kReadError},
      // Invalid type bytes, also inside containers.
      {"C7", kReadError},
      {"C8", kReadError},
      {"C9", kReadError},
      {"91 C9", kReadError},
      // Names of entries must be strings that are member names: not empty, without NUL.
      {"81 01 01", kReadError},
      {"81 C0 01", kReadError},
      {"81 C1 01", kReadError},
      {"81 90 01", kReadError},
      {"81 80 01", kReadError},
      {"81 CA 00 00 C0 3F 01", kReadError},
      {"81 A0 01", kReadError},
      {"81 A1 00 00 01", kReadError},
      {"81 A2 61 00 00 00 01", kReadError},
      {"92 A2 61 00 00 00 81 A2 61 00 00 00 01", kReadError},  // also after the same text as a value
      {"92 A1 61 00 81 A1 61 00 A1 61 00", "[\"a\",{a:\"a\"}]"},
      // Forged counts and lengths fail before anything is reserved for them.
      {"DD FF FF FF FF 00 00 00 00 00", kReadError},
      {"DF FF FF FF FF A1 61 00 01 00", kReadError},
      {"C6 FF FF FF FF 41 00", kReadError},
      {"DB FF FF FF FF 00", kReadError},
      {"82 A1 61 00 01", kReadError},  // a map of two entries in the bytes of one
      // Nothing at all; bytes after the value are ignored.
      {"", kReadError},
      {"01 FF C7", "1"},
      {"90 C7", "[]"},
  };
  for (const auto &c : cases) EXPECT_EQ(Read(Unhex(c.bytes)), c.tree) << c.bytes;
}

TEST_F(StructForms, BinaryReaderSharesEqualShortStrings) {
  // A tree read back holds a repeated short text once, as the tree the script built did.
  const std::string bytes = Binary(Eval(R"(["t", %["t" => "t"], "t"])"));
  const tLYNVariant back = LYNReadStructBinary(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  const auto &items = LYNGetArrayNI(back.RawObject())->Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].RawString(), items[2].RawString());
  tLYNVariant inner;
  ASSERT_EQ(items[1].RawObject()->PropertyGet(0, u"t", nullptr, &inner, items[1].RawObject()), ResultOk);
  EXPECT_EQ(inner.RawString(), items[0].RawString());
}

TEST_F(StructForms, BinaryReaderRefusesEveryCut) {
  // A tree with a field of every kind; every shorter piece of it is refused.
  const tLYNVariant tree = Eval(R"(%["s" => ["ab", "x".repeat(40), "y".repeat(300)], "i" => [200, 40000, 5000000000, -5,)"
                                R"( -200, -40000, -5000000000], "r" => 1.5, "o" => [<% 01 %>, <% 01 02 03 04 05 06 %>]])");
  const std::string bytes = Binary(tree);
  ASSERT_EQ(Read(bytes), DescribeTree(tree, true));
  for (size_t len = 0; len < bytes.size(); ++len)
    ASSERT_EQ(Read(bytes.substr(0, len)), "error: Read error") << "cut at " << len;
}

TEST_F(StructForms, BinaryFileHeader) {
  auto file = [](const std::string &bytes) {
    try {
      return DescribeTree(LYNReadStructBinaryFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
  };
  EXPECT_EQ(file(std::string("KBAD100\0\x92\x01\xC1", 11)), "[1,void]");
  EXPECT_EQ(file(std::string("KBAD100\0", 8)), "error: Read error");
  EXPECT_EQ(file(std::string("KBAD101\0\x90", 9)), "error: Read error");
  EXPECT_EQ(file("KBAD"), "error: Read error");
}

TEST_F(StructForms, DeepNestingIsReadAndRefusedForWritingWithoutExhaustingTheStack) {
  constexpr size_t kDepth = 100000;
  const std::string bytes = std::string(kDepth, '\x91') + '\x90';
  const tLYNVariant deep = LYNReadStructBinary(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  const tLYNVariant *level = &deep;
  size_t depth = 0;
  while (LYNGetArrayNI(level->RawObject())->Count() == 1) {
    level = &(*LYNGetArrayNI(level->RawObject()))[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  // Writing stops with an error before the native stack runs out. (The text form's indents make its size
  // grow with the square of the depth, so its text is not kept here.)
  class Discard final : public iLYNTextWriteStream {
   public:
    void Write(const tLYNString &) override {}
    void WriteView(std::u16string_view) override {}
  } discard;
  const std::string nesting = "Too deep nesting of structures (the native stack is exhausted)";
  for (bool text : {true, false}) {
    try {
      tLYNStructStack stack;
      if (text) {
        tLYNStructTextOutput out(discard);
        LYNWriteStructTextValue(deep, stack, out, u"");
      } else {
        Binary(deep);
      }
      ADD_FAILURE() << "no error";
    } catch (eLYN &e) {
      EXPECT_EQ(e.GetMessage().ToUtf8(), nesting);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Round trips

const char *const kEveryKind =
    R"(%["i" => [0, 127, 128, 255, 256, 65535, 65536, 4294967295, 4294967296, 9223372036854775807, -1, -128,)"
    R"( -129, -32768, -32769, -2147483648, -2147483649, -9223372036854775808],)"
    R"( "r" => [1.5, -0.0, 0.0, Infinity, -Infinity, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308,)"
    R"( 0.1],)"
    R"( "s" => ["", "a\"b\\c\n\t\x01", "x".repeat(40), "y".repeat(300), "あい", "'", "=>"],)"
    R"( "o" => [<% %>, <% 00 01 02 03 04 05 %>, <% ff %>],)"
    R"( "n" => [void, null],)"
    R"( "with space" => %["nested" => %["deep" => [[], %[], [%[]]]]], "\"" => 1, "k9" => "v"])";

TEST_F(StructForms, TextRoundTrip) {
  const tLYNVariant tree = Eval(kEveryKind);
  const std::string text = Text(tree);
  const tLYNVariant back = Eval(text);
  EXPECT_EQ(DescribeTree(back, true), DescribeTree(tree, true)) << text;
  // NaN keeps being NaN.
  EXPECT_EQ(DescribeTree(Eval(Text(Eval("[NaN]")))), "[NaN]");
}

TEST_F(StructForms, BinaryRoundTrip) {
  const tLYNVariant tree = Eval(kEveryKind);
  const std::string file = std::string(reinterpret_cast<const char *>(LYNStructBinary::kHeader), 8) + Binary(tree);
  const tLYNVariant back = LYNReadStructBinaryFile(reinterpret_cast<const uint8_t *>(file.data()), file.size());
  EXPECT_EQ(DescribeTree(back, true), DescribeTree(tree, true));
  const std::string nan = Binary(Eval("[NaN]"));
  EXPECT_EQ(DescribeTree(LYNReadStructBinary(reinterpret_cast<const uint8_t *>(nan.data()), nan.size())), "[NaN]");
}

}  // namespace
