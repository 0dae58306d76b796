// Array text work: load and save through the engine's text storage hooks (exact text, modes, chunks,
// failures), the line cutter, the delimiter cutter and join.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "builtins/array_class.h"
#include "builtins/array_text.h"
#include "engine/console_output.h"
#include "engine/engine.h"
#include "engine/errors.h"

namespace {

// In-memory text storages behind the hooks.
struct FakeTextStorage {
  // Each save through FakeWriter first empties its entry. OpenRead looks names up with operator[],
  // so reading a name never stored gives empty text and adds an empty entry.
  std::map<std::u16string, std::u16string> Files;
  // Entries are added by OpenRead, OpenWrite and FakeWriter::Write. A failed open is logged too,
  // because the log line is written before the name is checked.
  std::vector<std::string> Log;  // "read NAME MODE", "write NAME MODE", "chunk N"
  bool FailRead = false;
  // For example, with Piece 2 and the text "abcde", reads give "ab", "cd" and then "e". A Piece of
  // 0 leaves only the caller's count as the limit.
  size_t Piece = 0;  // the most a Read gives (0: as asked)
  // Only reads that returned text are counted. The final read that returns 0 is not.
  size_t Reads = 0;
};
// The hooks are plain functions with no context argument, so they and the fake streams reach the
// storage through this pointer. It is valid only between the fixture's constructor and destructor.
FakeTextStorage *gStorage = nullptr;

// A positioned stream: each Read gives up to `count` units (0: the rest) from where the last ended.
class FakeReader final : public iLYNTextReadStream {
 public:
  FakeReader(std::u16string text, size_t piece) : Text_(std::move(text)), Piece_(piece) {}
  // The read takes the rest of the text, caps it at `count` if nonzero, then at Piece_ if nonzero.
  // With "abcde", At_ 1, count 3 and Piece_ 2, n goes 4, 3, 2 and the read gives "bc". When
  // FailRead is set it raises before anything is taken or counted.
  size_t Read(tLYNString &target, size_t count) override {
    if (gStorage->FailRead) RaiseError(tLYNString(u"fake read error"));
    size_t n = Text_.size() - At_;
    if (count && count < n) n = count;
    if (Piece_ && Piece_ < n) n = Piece_;  // a stream may give less than asked
    if (n == 0) return 0;
    // The target is replaced, not appended to, so the caller must gather the pieces itself.
    target = tLYNString(std::u16string_view(Text_).substr(At_, n));
    At_ += n;
    ++gStorage->Reads;
    return n;
  }

 private:
  std::u16string Text_;
  size_t Piece_;
  size_t At_ = 0;
};

class FakeWriter final : public iLYNTextWriteStream {
 public:
  // Opening clears the file, so a save with no items still leaves an empty text rather than the
  // old one. Each Write appends and logs its length in code units.
  explicit FakeWriter(std::u16string name) : Name_(std::move(name)) { gStorage->Files[Name_].clear(); }
  void Write(const tLYNString &text) override {
    gStorage->Log.push_back("chunk " + std::to_string(text.Length()));
    gStorage->Files[Name_] += text.View();
  }

 private:
  std::u16string Name_;
};

// The reader gets a copy of the text as it is at opening, so later changes to Files do not reach
// an open stream. "missing" makes the open raise, and "null" makes it return no stream.
iLYNTextReadStream *OpenRead(const tLYNString &name, const tLYNString &mode) {
  gStorage->Log.push_back("read " + name.ToUtf8() + " " + mode.ToUtf8());
  if (name == u"missing") RaiseError(tLYNString(u"StoragesMedia: open failed: missing"));
  if (name == u"null") return nullptr;
  return new FakeReader(gStorage->Files[std::u16string(name.View())], gStorage->Piece);
}

// Every name except "missing" opens, including names not yet stored.
iLYNTextWriteStream *OpenWrite(const tLYNString &name, const tLYNString &mode) {
  gStorage->Log.push_back("write " + name.ToUtf8() + " " + mode.ToUtf8());
  if (name == u"missing") RaiseError(tLYNString(u"StoragesMedia: open failed: missing"));
  return new FakeWriter(std::u16string(name.View()));
}

// The members are built in declaration order, so `saved` copies the hooks before the constructor
// body replaces them.
struct ArrayText : ::testing::Test {
  tLYN *engine = new tLYN();
  FakeTextStorage storage;
  tLYNStorageHooks saved = LYNStorageHooks();
  iLYNDispatch2 *array = LYNCreateArrayObject();

  // gStorage is set before the hooks are installed, and both must be done before any load or save.
  ArrayText() {
    gStorage = &storage;
    LYNStorageHooks().OpenTextRead = OpenRead;
    LYNStorageHooks().OpenTextWrite = OpenWrite;
  }
  // The array is released before the engine shuts down. The hooks and gStorage are restored so no
  // later test sees the fakes. The line ending is reset to "\r\n", which the save test expects at
  // its start, because that test changes it.
  ~ArrayText() override {
    array->Release();
    LYNStorageHooks() = saved;
    gStorage = nullptr;
    LYNSetLineEnding(tLYNString(u"\r\n"));
    engine->ShutDownEngine();
    engine->Release();
  }
  tLYNArrayNI *Items() { return LYNGetArrayNI(array); }
  // The pointers in argv point into `args`, which lives for the whole call. The array is passed as
  // both the called object and its `this`.
  tLYNError Call(const tLYNChar *name, std::vector<tLYNVariant> args, tLYNVariant *result = nullptr) {
    std::vector<tLYNVariant *> argv;
    for (tLYNVariant &a : args) argv.push_back(&a);
    return array->FuncCall(0, name, nullptr, result, static_cast<int32_t>(argv.size()), argv.data(), array);
  }
  // String items are shown in single quotes and other items in their readable form, joined by "|".
  // For example, the items "x", 3 and an empty string show as "'x'|3|''", and an empty array shows
  // as "".
  std::string Show() {
    std::string out;
    for (const tLYNVariant &v : Items()->Items()) {
      if (!out.empty()) out += "|";
      out += v.IsString() ? "'" + v.AsString().ToUtf8() + "'" : LYNVariantToReadableString(v).ToUtf8();
    }
    return out;
  }
  // Each call replaces the file "f" and loads it. The load clears the array first (see
  // LoadFailures), so results do not pile up.
  std::string Loaded(const std::u16string &text) {
    storage.Files[u"f"] = text;
    EXPECT_EQ(Call(u"load", {tLYNVariant(u"f")}), ResultOk);
    return Show();
  }
  // Here operator[] gives an empty text for a name that was never saved.
  std::string Saved(const std::u16string &name = u"out") { return tLYNString(std::u16string_view(storage.Files[name])).ToUtf8(); }
};

TEST_F(ArrayText, LoadCutsLines) {
  EXPECT_EQ(Loaded(u"x\r\ny\n"), "'x'|'y'");
  EXPECT_EQ(Loaded(u"x\n\ny"), "'x'|''|'y'");
  EXPECT_EQ(Loaded(u""), "");
  EXPECT_EQ(Loaded(u"a\rb\r\nc\nd"), "'a'|'b'|'c'|'d'");
  // A CR followed by LF ends one line, while LF followed by CR is two line ends. A final line end
  // adds no empty line.
  EXPECT_EQ(Loaded(u"\r\n"), "''");
  EXPECT_EQ(Loaded(u"\n\r"), "''|''");
  EXPECT_EQ(Loaded(u"\r\r\n\n"), "''|''|''");
  EXPECT_EQ(Loaded(u"end\r"), "'end'");
  // The fifth code unit is the LF, so the one line is "n", NUL, "u", "l": 4 units with the NUL
  // kept.
  Loaded(std::u16string(u"n\0ul\n", 5));  // the text ends at its length only
  ASSERT_EQ(Items()->Count(), 1u);
  EXPECT_EQ(Items()->Items()[0].AsString().Length(), 4u);
  // Long lines and lines across the SIMD block boundaries.
  std::u16string text;
  // Line i is i copies of one letter. It ends with CR LF when i is a multiple of 3, else LF. For
  // example, i = 3 gives "ddd\r\n" and i = 4 gives "eeee\n".
  for (int i = 0; i < 50; ++i) text += std::u16string(static_cast<size_t>(i), u'a' + i % 26) + (i % 3 ? u"\n" : u"\r\n");
  Loaded(text);
  ASSERT_EQ(Items()->Count(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Items()->Items()[static_cast<size_t>(i)].AsString().Length(), static_cast<size_t>(i));
}

TEST_F(ArrayText, LoadAcrossPieces) {
  // Streams that give the text a few units at a time: lines, CR LF pairs and a CR at the end of a
  // piece that turns out to be followed by LF all come out as with the whole text at once.
  const std::u16string texts[] = {u"x\r\ny\n", u"x\n\ny", u"a\rb\r\nc\nd", u"\r\n", u"\n\r", u"\r\r\n\n",
                                  u"end\r", u"ab\r", u"\r", u"no break at all", u"long line one\r\nline two\r"};
  for (const std::u16string &text : texts) {
    // With Piece 0 the reader gives all that is asked, so this result is the reference for every
    // smaller piece size.
    storage.Piece = 0;
    const std::string whole = Loaded(text);
    // With a piece of 1 every CR LF pair is split across two reads. Sizes 2 to 4 move the split
    // points around.
    for (size_t piece = 1; piece <= 4; ++piece) {
      storage.Piece = piece;
      EXPECT_EQ(Loaded(text), whole) << tLYNString(std::u16string_view(text)).Escape().ToUtf8() << " piece " << piece;
    }
  }
  storage.Piece = 0;
  EXPECT_EQ(Loaded(u"end\r"), "'end'");
  EXPECT_EQ(Loaded(u"ab\r"), "'ab'");
  // A text larger than one read: several reads, every line once, short and long lines (a long one
  // larger than a read too) all intact.
  auto line = [](int i) {
    return i == 1000 ? std::u16string(1200000, u'L') : u"line " + std::u16string(static_cast<size_t>(i % 7) * 9, u'x');
  };
  std::u16string big;
  for (int i = 0; i < 300000; ++i) big += line(i) + (i % 2 ? u"\n" : u"\r\n");
  storage.Reads = 0;
  Loaded(big);
  ASSERT_EQ(Items()->Count(), 300000u);
  // With Piece 0 FakeReader gives as much as asked, so more than one read shows that load asks for
  // less than the whole text at a time.
  EXPECT_GT(storage.Reads, 1u);
  size_t wrong = 0;
  // Mismatches are counted instead of checked one by one, so a failure reports one number rather
  // than up to 300000 messages.
  for (int i = 0; i < 300000; ++i) wrong += Items()->Items()[static_cast<size_t>(i)].AsString().View() != line(i);
  EXPECT_EQ(wrong, 0u);
}

TEST_F(ArrayText, LoadPassesTheModeAndAnswersTheArray) {
  storage.Files[u"f"] = u"1\n2";
  Items()->AddString(tLYNString(u"old"));
  tLYNVariant result;
  // The second argument reaches the hook as the mode. The array's old item is gone afterwards, and
  // the result is the array itself, which is also its closure's `this`.
  ASSERT_EQ(Call(u"load", {tLYNVariant(u"f"), tLYNVariant(u"rm")}, &result), ResultOk);
  EXPECT_EQ(result.RawObject(), array);
  EXPECT_EQ(result.RawClosure().ObjThis, array);
  EXPECT_EQ(Show(), "'1'|'2'");
  ASSERT_EQ(Call(u"load", {tLYNVariant(u"f"), tLYNVariant()}), ResultOk);
  ASSERT_EQ(Call(u"load", {tLYNVariant(u"f")}), ResultOk);
  // A void mode and a missing mode both reach the hook as an empty text.
  EXPECT_EQ(storage.Log, (std::vector<std::string>{"read f rm", "read f ", "read f "}));
}

TEST_F(ArrayText, LoadFailures) {
  Items()->AddString(tLYNString(u"kept"));
  // The open fails before the array is touched, so its item is kept.
  EXPECT_THROW(Call(u"load", {tLYNVariant(u"missing")}), eLYNError);
  EXPECT_EQ(Show(), "'kept'");  // the storage never opened
  storage.FailRead = true;
  // FailRead raises inside the first Read, after a successful open.
  EXPECT_THROW(Call(u"load", {tLYNVariant(u"f")}), eLYNError);
  EXPECT_EQ(Show(), "");  // read failed after the array was cleared
  storage.FailRead = false;
  // An open that returns no stream raises rather than loading nothing.
  EXPECT_THROW(Call(u"load", {tLYNVariant(u"null")}), eLYNError);
  EXPECT_EQ(Call(u"load", {}), ErrorBadParameterCount);
  // With no read hook installed, load answers ErrorNotImplemented instead of raising.
  LYNStorageHooks().OpenTextRead = nullptr;
  EXPECT_EQ(Call(u"load", {tLYNVariant(u"f")}), ErrorNotImplemented);
  LYNStorageHooks().OpenTextWrite = nullptr;
  EXPECT_EQ(Call(u"save", {tLYNVariant(u"f")}), ErrorNotImplemented);
}

TEST_F(ArrayText, SaveWritesStringFormsAndLineEndings) {
  iLYNDispatch2 *other = LYNCreateArrayObject();
  Items()->AddString(tLYNString(u"text"));
  Items()->AddInteger(-42);
  Items()->Add(tLYNVariant(2.5));
  Items()->Add(tLYNVariant());
  Items()->Add(tLYNVariant(other, other));
  Items()->Add(tLYNVariant(static_cast<const uint8_t *>(reinterpret_cast<const uint8_t *>("\x01")), 1));
  Items()->AddString(tLYNString());
  Items()->AddString(tLYNString(u"last"));
  other->Release();
  tLYNVariant result;
  ASSERT_EQ(Call(u"save", {tLYNVariant(u"out")}, &result), ResultOk);
  EXPECT_EQ(result.RawObject(), array);
  // Void, the object, the octet item and the empty string each become an empty line. The single
  // chunk is 30 units: "text\r\n" 6, "-42\r\n" 5, "2.5\r\n" 5, four "\r\n" 8 and "last\r\n" 6.
  EXPECT_EQ(Saved(), "text\r\n-42\r\n2.5\r\n\r\n\r\n\r\n\r\nlast\r\n");
  // The engine-wide line ending is used by save. The mode "z" is passed to the hook unchanged.
  LYNSetLineEnding(tLYNString(u"\n"));
  ASSERT_EQ(Call(u"save", {tLYNVariant(u"out"), tLYNVariant(u"z")}), ResultOk);
  EXPECT_EQ(Saved(), "text\n-42\n2.5\n\n\n\n\nlast\n");
  LYNSetLineEnding(tLYNString());
  ASSERT_EQ(Call(u"save", {tLYNVariant(u"out"), tLYNVariant()}), ResultOk);
  // With an empty line ending, items are written back to back: 4 + 3 + 3 + 4 = 14 units.
  EXPECT_EQ(Saved(), "text-422.5last");
  EXPECT_EQ(storage.Log, (std::vector<std::string>{"write out ", "chunk 30", "write out z", "chunk 22", "write out ",
                                                   "chunk 14"}));
  Items()->Clear();
  storage.Log.clear();
  // For an empty array the storage is opened but Write is never called. FakeWriter's clearing
  // leaves an empty file.
  ASSERT_EQ(Call(u"save", {tLYNVariant(u"empty")}), ResultOk);
  EXPECT_EQ(storage.Log, (std::vector<std::string>{"write empty "}));
  EXPECT_THROW(Call(u"save", {tLYNVariant(u"missing")}), eLYNError);
  EXPECT_EQ(Call(u"save", {}), ErrorBadParameterCount);
}

TEST_F(ArrayText, SaveWritesLargeChunks) {
  const size_t lines = 300000;
  Items()->Reserve(lines);
  // The digits of 0 to 299999 total 10 + 180 + 2700 + 36000 + 450000 + 1200000 = 1,688,890. With
  // 600,000 units of CR LF, the text is 2,288,890 units.
  for (size_t i = 0; i < lines; ++i) Items()->AddInteger(static_cast<int64_t>(i));
  ASSERT_EQ(Call(u"save", {tLYNVariant(u"big")}), ResultOk);
  // A handful of writes of about a million code units, not one per line.
  ASSERT_GE(storage.Log.size(), 3u);
  EXPECT_LE(storage.Log.size(), 4u);
  // The first entry is the open. The second is the first chunk, whose length must start with "10".
  EXPECT_EQ(storage.Log[1].substr(0, 8), "chunk 10");
  iLYNDispatch2 *back = LYNCreateArrayObject();
  tLYNVariant name(u"big");
  tLYNVariant *args[1] = {&name};
  // The text is loaded back into a separate array to check that the chunked text holds every line.
  ASSERT_EQ(back->FuncCall(0, u"load", nullptr, nullptr, 1, args, back), ResultOk);
  ASSERT_EQ(LYNGetArrayNI(back)->Count(), lines);
  EXPECT_EQ(LYNGetArrayNI(back)->Items()[lines - 1].AsString(), u"299999");
  back->Release();
}

TEST_F(ArrayText, Cutters) {
  // The array is cleared each time, so each result shows only this one split.
  auto split = [&](std::u16string_view text, std::u16string_view delimiters, bool purge) {
    Items()->Clear();
    LYNArrayAppendSplit(*Items(), text, delimiters, purge);
    return Show();
  };
  EXPECT_EQ(split(u",a,,b,", u",", false), "''|'a'|''|'b'|''");
  EXPECT_EQ(split(u",a,,b,", u",", true), "'a'|'b'");
  // An empty text gives one empty piece unless empties are purged.
  EXPECT_EQ(split(u"", u",", false), "''");
  EXPECT_EQ(split(u"", u",", true), "");
  // With no delimiters the whole text is one piece.
  EXPECT_EQ(split(u"abc", u"", false), "'abc'");
  EXPECT_EQ(split(u"a b\tc\x3000" u"d", u" \t\x3000", false), "'a'|'b'|'c'|'d'");
  // Only whole code units match. U+0100 stays in the first piece and is shown in UTF-8 as C4 80.
  EXPECT_EQ(split(u"a\x0100" u"b\x0101" u"c", u"\x0101", false), "'a\xc4\x80" "b'|'c'");
  EXPECT_EQ(split(std::u16string_view(u"a\0b", 3), std::u16string_view(u"\0", 1), false), "'a'|'b'");
  std::u16string longText(1000, u'x');
  longText[500] = u';';
  // The pieces have 500 and 499 x's. Shown as text that is 502 + 1 + 501 = 1004 characters.
  EXPECT_EQ(split(longText, u";", false).size(), 1004u);
  // A large text (its pieces share text chunks): short, long and empty pieces, one and several delimiters.
  std::u16string big;
  std::vector<std::u16string> pieces;
  for (int i = 0; i < 20000; ++i) {
    // Every fifth piece is empty and the others have i % 61 letters. The text ends with a
    // delimiter, so the split yields one more empty piece, which emplace_back adds.
    pieces.push_back(std::u16string(static_cast<size_t>(i % 5 == 0 ? 0 : i % 61), static_cast<char16_t>(u'a' + i % 26)));
    big += pieces.back() + (i % 3 ? u";" : u",");
  }
  pieces.emplace_back();
  // The second set adds U+3000, which the text never contains.
  for (std::u16string_view delimiters : {std::u16string_view(u";,"), std::u16string_view(u",;\x3000")}) {
    Items()->Clear();
    LYNArrayAppendSplit(*Items(), big, delimiters, false);
    ASSERT_EQ(Items()->Count(), pieces.size());
    size_t wrong = 0;
    for (size_t i = 0; i < pieces.size(); ++i) wrong += Items()->Items()[i].AsString().View() != pieces[i];
    EXPECT_EQ(wrong, 0u);
  }

  Items()->Clear();
  // AppendLines adds to what the array already holds rather than replacing it.
  LYNArrayAppendLines(*Items(), u"keeps\nappending");
  LYNArrayAppendLines(*Items(), u"more");
  EXPECT_EQ(Show(), "'keeps'|'appending'|'more'");
}

TEST_F(ArrayText, Join) {
  Items()->AddInteger(1);
  Items()->AddString(tLYNString(u"two"));
  Items()->Add(tLYNVariant());
  Items()->AddString(tLYNString());
  Items()->Add(tLYNVariant(0.5));
  EXPECT_EQ(LYNArrayJoinItems(Items()->Items(), u", ", false), u"1, two, , , 0.5");
  // Passing true drops one of the two empty-looking items. Only the empty separator below shows
  // that both give no text.
  EXPECT_EQ(LYNArrayJoinItems(Items()->Items(), u", ", true), u"1, two, , 0.5");
  EXPECT_EQ(LYNArrayJoinItems(Items()->Items(), u"", false), u"1two0.5");
  tLYNVariant result;
  // The third script argument of 1 gives the same drop as `true` above.
  ASSERT_EQ(Call(u"join", {tLYNVariant(u"-"), tLYNVariant(), tLYNVariant(int64_t{1})}, &result), ResultOk);
  EXPECT_EQ(result.AsString(), u"1-two--0.5");
  ASSERT_EQ(Call(u"join", {tLYNVariant(u"-"), tLYNVariant(), tLYNVariant()}, &result), ResultOk);
  EXPECT_EQ(result.AsString(), u"1-two---0.5");
  Items()->Clear();
  EXPECT_EQ(LYNArrayJoinItems(Items()->Items(), u",", false), u"");
  Items()->Add(tLYNVariant());
  // A lone void item with purging gives an empty text, the same as an empty array.
  EXPECT_EQ(LYNArrayJoinItems(Items()->Items(), u",", true), u"");
  Items()->Add(tLYNVariant(static_cast<const uint8_t *>(reinterpret_cast<const uint8_t *>("\x01")), 1));
  // An octet item makes join raise, while save writes the same kind of item as an empty line.
  EXPECT_THROW(LYNArrayJoinItems(Items()->Items(), u",", false), eLYNVariantError);
}

}  // namespace
