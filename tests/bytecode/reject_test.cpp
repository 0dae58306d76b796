// Files the reader must refuse with the broken-bytecode error: a bad header, chunk or record, a
// truncated pool or record, and records whose code or links would let a run leave its code, frame or
// data, reach a freed context, or keep contexts alive forever. Also the loader's detection of the format.
#include <functional>

#include "bytecode/bytecode_format.h"
#include "bytecode_fixture.h"
#include "vm/opcodes.h"

namespace {

// A file described field by field (code in plain numbers), encoded independently of the writer.
struct Record {
  // Each index field names another record or, for Name, a string in the pool; -1 stands for none,
  // as for the top level's Parent and the getter's Name in ValidFile. Encode writes the twelve
  // int32 fields of these three lines first, in this order.
  int32_t Parent = -1, Name = 0, Kind = ctTopLevel;
  int32_t Local = 0, Reserved = 2, Temp = 1, Args = 0, Unnamed = 0, Rest = -1;
  int32_t Setter = -1, Getter = -1, SuperGetter = -1;
  // The first of each pair is a code offset, kept in ascending order and inside the code (see the
  // source-position cases). Encode writes all first halves, then all second halves.
  std::vector<std::pair<int32_t, int32_t>> Positions;
  // Code words go out as 16-bit values and the code is padded to 4 bytes. Each data entry is a
  // kind and a pool or record index, 16 bits each.
  std::vector<int32_t> Code;
  std::vector<std::pair<int32_t, int32_t>> Data;
  std::vector<int32_t> Sites;
  // A record's members are installed in its parent as (name string index, record index), so a
  // member on the top level, which has no parent, is refused.
  std::vector<std::pair<int32_t, int32_t>> Members;
};

// With these defaults, string 0 is "global", 1 is "f" and 2 is "p", so index 3 is one past the
// pool. Top is the index of the top-level record.
struct FileSpec {
  std::vector<int64_t> Bytes{7};
  std::vector<std::u16string> Strings{u"global", u"f", u"p"};
  int32_t Top = 0;
  std::vector<Record> Records;
};

// The layout is an 8-byte signature, the total size at offset 8, "DATA" at 12, its size at 16 and
// the pools from 20, then the "OBJS" chunk. BrokenHeadersAndChunks and FileView rely on these
// offsets.
std::string Encode(const FileSpec &f) {
  tLYNByteOutput pools;
  pools.PutInt32(static_cast<int32_t>(f.Bytes.size()));
  // Only the first byte in memory of each int64 is written, which is its low byte on a
  // little-endian host. The pool is then padded to 4 bytes.
  for (int64_t b : f.Bytes) pools.PutBytes(&b, 1);
  pools.Pad4();
  for (int i = 0; i < 4; ++i) pools.PutInt32(0);  // shorts, ints, longs, reals
  pools.PutInt32(static_cast<int32_t>(f.Strings.size()));
  // Each string is its length in UTF-16 units followed by the units, padded to 4 bytes. "global"
  // takes 4 + 12 bytes, "f" takes 4 + 2 + 2.
  for (const std::u16string &s : f.Strings) {
    pools.PutInt32(static_cast<int32_t>(s.size()));
    for (char16_t c : s) pools.PutInt16(c);
    pools.Pad4();
  }
  pools.PutInt32(0);  // octets

  tLYNByteOutput out;
  out.PutBytes("LYN2100", 8);
  out.PutInt32(0);
  out.PutBytes("DATA", 4);
  // The DATA size counts its own tag and size field, hence the 8.
  out.PutInt32(static_cast<int32_t>(8 + pools.Size()));
  out.PutBytes(pools.Bytes().data(), pools.Size());
  // The OBJS offset is kept so that the chunk size, known only after all records, can be patched
  // at objs + 4.
  const size_t objs = out.Size();
  out.PutBytes("OBJS", 4);
  out.PutInt32(0);
  out.PutInt32(f.Top);
  out.PutInt32(static_cast<int32_t>(f.Records.size()));
  // Each record body is built in its own buffer first, so that its byte size can precede it after
  // the "LYN2" tag.
  for (const Record &r : f.Records) {
    tLYNByteOutput rec;
    for (int32_t v : {r.Parent, r.Name, r.Kind, r.Local, r.Reserved, r.Temp, r.Args, r.Unnamed, r.Rest, r.Setter,
                      r.Getter, r.SuperGetter})
      rec.PutInt32(v);
    rec.PutInt32(static_cast<int32_t>(r.Positions.size()));
    for (const auto &p : r.Positions) rec.PutInt32(p.first);
    for (const auto &p : r.Positions) rec.PutInt32(p.second);
    rec.PutInt32(static_cast<int32_t>(r.Code.size()));
    for (int32_t w : r.Code) rec.PutInt16(w);
    rec.Pad4();
    rec.PutInt32(static_cast<int32_t>(r.Data.size()));
    // The comma operator writes both 16-bit halves, 4 bytes per entry.
    for (const auto &d : r.Data) rec.PutInt16(d.first), rec.PutInt16(d.second);
    rec.PutInt32(static_cast<int32_t>(r.Sites.size()));
    for (int32_t s : r.Sites) rec.PutInt32(s);
    rec.PutInt32(static_cast<int32_t>(r.Members.size()));
    for (const auto &m : r.Members) rec.PutInt32(m.first), rec.PutInt32(m.second);
    out.PutBytes("LYN2", 4);
    out.PutInt32(static_cast<int32_t>(rec.Size()));
    out.PutBytes(rec.Bytes().data(), rec.Size());
  }
  // The OBJS size runs from its tag to the end of the file.
  out.PatchInt32(objs + 4, static_cast<int32_t>(out.Size() - objs));
  // The total size equals the whole file's length. The header cases show that a size one byte off
  // either way is refused.
  out.PatchInt32(8, static_cast<int32_t>(out.Size()));
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// A valid file: the top level returns the byte constant 7 and holds function f as a constant; f, a
// function, holds the property p (also its member); p has the getter g.
FileSpec ValidFile() {
  FileSpec f;
  Record top;
  // VM_CONST takes a register and a data index; "data index past the data" uses index 2 against
  // these two entries. Data entry 0 is byte-pool index 0, the 7, and entry 1 holds record 1 (f) as
  // a constant.
  top.Code = {VM_CONST, 1, 0, VM_SRV, 1, VM_RET};
  top.Data = {{lynbc::dtByte, 0}, {lynbc::dtContext, 1}};
  Record fn;
  fn.Parent = 0, fn.Name = 1, fn.Kind = ctFunction, fn.Local = 1, fn.Args = 1;
  // Register -3 lies inside f's frame only through its one local slot. The same word in the top
  // level's code is refused as below the frame.
  fn.Code = {VM_SRV, -3, VM_RET};
  Record prop;
  prop.Parent = 1, prop.Name = 2, prop.Kind = ctProperty, prop.Reserved = 0, prop.Temp = 0, prop.Getter = 3;
  // The pair names string 2 ("p") and record 2 itself, so f's property lookup of "p" yields this
  // context.
  prop.Members = {{2, 2}};
  Record getter;
  getter.Parent = 2, getter.Name = -1, getter.Kind = ctPropertyGetter;
  getter.Code = {VM_SRV, 0, VM_RET};
  f.Records = {top, fn, prop, getter};
  return f;
}

struct Broken {
  const char *what;
  std::function<void(FileSpec &)> change;
};

using Reject = ByteCodeFixture;

// The error a load raises: its message, and whether it names a block.
std::string LoadError(tLYN *engine, const std::string &bytes, bool *withblock = nullptr) {
  try {
    // The block is released as soon as the scope ends. A load that does not throw answers
    // "loaded".
    LoadedBlock loaded(engine, bytes);
  } catch (eLYNScriptError &e) {
    // Errors from the header or chunks carry no block, while errors from a record carry one.
    if (withblock) *withblock = e.GetBlock() != nullptr;
    return e.GetMessage().ToUtf8();
  }
  return "loaded";
}

TEST_F(Reject, TheValidFileLoadsAndRuns) {
  const std::string bytes = Encode(ValidFile());
  EXPECT_EQ(RunBytes(bytes), "(int)7");
  LoadedBlock loaded(engine, bytes);
  const auto contexts = loaded.Contexts();
  ASSERT_EQ(contexts.size(), 4u);
  EXPECT_EQ(contexts[1]->GetName().ToUtf8(), "f");
  EXPECT_EQ(contexts[2]->GetParent(), contexts[1]);
  EXPECT_EQ(contexts[2]->PropGetter, contexts[3]);
  tLYNVariant member;
  EXPECT_EQ(contexts[1]->PropertyGet(IgnoreProperty, u"p", nullptr, &member, contexts[1]), ResultOk);
  // The member found by name is the property's context object itself, not a copy of a value.
  EXPECT_EQ(member.AsObject(), static_cast<iLYNDispatch2 *>(static_cast<tLYNCustomObject *>(contexts[2])));
}

TEST_F(Reject, CodeThatCouldMisleadARun) {
  // In place of the top level's code (frame -2..1, two data entries).
  const struct {
    const char *what;
    std::vector<int32_t> code;
  } cases[] = {
      {"unknown opcode", {VM_CONST, 1, 0, 128, 1, VM_RET}},
      {"negative opcode", {VM_CONST, 1, 0, -1, 1, VM_RET}},
      {"instruction cut off", {VM_CONST, 1}},
      {"register above the frame", {VM_SRV, 2, VM_RET}},
      {"register below the frame", {VM_SRV, -3, VM_RET}},
      {"data index past the data", {VM_CONST, 1, 2, VM_RET}},
      {"jump into an operand", {VM_JMP, 3, VM_CONST, 1, 0, VM_RET}},
      {"jump out of the code", {VM_JMP, 4, VM_RET}},
      {"runs past the last instruction", {VM_CONST, 1, 0, VM_SRV, 1}},
      {"conditional jump falls off the end", {VM_JMP, 3, VM_RET, VM_JF, -1}},
      {"protected block ends on the last instruction", {VM_ENTRY, 3, 0, VM_RET}},
      {"argument count below -2", {VM_CALL, 0, 1, -3, VM_RET}},
      {"argument entry of unknown kind", {VM_CALL, 0, 1, -2, 1, 3, 1, VM_RET}},
      {"ccl beyond the temporaries", {VM_CCL, 1, 2, VM_RET}},
      {"the this-proxy copied as a value", {VM_CP, 1, -2, VM_RET}},
      {"the this-proxy bound as a context", {VM_CHGTHIS, 1, -2, VM_RET}},
      {"the this-proxy stored into a member", {VM_SPD, -1, 0, -2, VM_RET}},
      {"the this-proxy as a call argument", {VM_CALLD, 0, -1, 0, 1, -2, VM_RET}},
  };
  // Only the top level's code changes, so each label names the one thing that differs from a file
  // that loads.
  for (const auto &c : cases) {
    FileSpec f = ValidFile();
    f.Records[0].Code = c.code;
    bool withblock = false;
    EXPECT_EQ(LoadError(engine, Encode(f), &withblock), kBrokenMessage) << c.what;
    EXPECT_TRUE(withblock) << c.what;
  }
}

TEST_F(Reject, RecordsThatCouldMisleadARun) {
  const Broken cases[] = {
      // frame counts
      {"negative local slots", [](FileSpec &f) { f.Records[1].Local = -1; }},
      {"arguments outside the frame", [](FileSpec &f) { f.Records[1].Args = 2; }},
      {"rest parameter outside the frame", [](FileSpec &f) { f.Records[1].Rest = 1; }},
      {"negative unnamed-argument base", [](FileSpec &f) { f.Records[1].Unnamed = -1; }},
      {"frame beyond 16-bit registers", [](FileSpec &f) { f.Records[1].Temp = 32768; }},
      // data entries
      {"string index past the pool",
       [](FileSpec &f) {
         // The pool holds strings 0..2, so 3 is one past its end.
         f.Records[0].Data[0] = {lynbc::dtString, 3};
       }},
      {"byte index past the pool",
       [](FileSpec &f) {
         // There is a single byte constant, so index 1 is already past it.
         f.Records[0].Data[0] = {lynbc::dtByte, 1};
       }},
      {"negative pool index",
       [](FileSpec &f) {
         f.Records[0].Data[0] = {lynbc::dtByte, -1};
       }},
      {"context index past the records",
       [](FileSpec &f) {
         // Records run from 0 to 3.
         f.Records[0].Data[1] = {lynbc::dtContext, 4};
       }},
      {"constant holding the top level",
       [](FileSpec &f) {
         // Record 0 is the top level.
         f.Records[1].Data = {{lynbc::dtContextAlt, 0}};
       }},
      {"constant holding a getter",
       [](FileSpec &f) {
         // Record 3 is the property getter.
         f.Records[1].Data = {{lynbc::dtContext, 3}};
       }},
      {"contexts holding each other",
       [](FileSpec &f) {
         // f and p would each hold the other, a cycle of constants.
         f.Records[1].Data = {{lynbc::dtContext, 2}}, f.Records[2].Data = {{lynbc::dtContext, 1}};
       }},
      {"context holding itself",
       [](FileSpec &f) {
         f.Records[1].Data = {{lynbc::dtContext, 1}};
       }},
      // links
      {"kind out of range", [](FileSpec &f) { f.Records[1].Kind = 8; }},
      {"second top level", [](FileSpec &f) { f.Records[1].Kind = ctTopLevel; }},
      {"top-level index past the records", [](FileSpec &f) { f.Top = 4; }},
      {"top-level index naming a function", [](FileSpec &f) { f.Top = 1; }},
      {"parent index past the records", [](FileSpec &f) { f.Records[1].Parent = 9; }},
      {"own parent", [](FileSpec &f) { f.Records[1].Parent = 1; }},
      {"name index past the pool", [](FileSpec &f) { f.Records[1].Name = 3; }},
      {"getter of another property", [](FileSpec &f) { f.Records[3].Parent = 1; }},
      {"member without a parent",
       [](FileSpec &f) {
         f.Records[0].Members = {{1, 1}};
       }},
      {"member name past the pool",
       [](FileSpec &f) {
         // String index 3 does not exist with the default three strings.
         f.Records[2].Members = {{3, 2}};
       }},
      {"member holding its own parent",
       [](FileSpec &f) {
         // Record 1 is p's parent f.
         f.Records[2].Members = {{1, 1}};
       }},
      {"empty member name",
       [](FileSpec &f) {
         // The empty string becomes index 3, which the member then names.
         f.Strings.push_back(u"");
         f.Records[2].Members = {{3, 2}};
       }},
      {"member name with a NUL",
       [](FileSpec &f) {
         f.Strings.push_back(std::u16string(u"\0p", 2));
         f.Records[2].Members = {{3, 2}};
       }},
      // tables
      {"source position past the code",
       [](FileSpec &f) {
         // The top level's code has six words (0..5), so offset 7 lies past it.
         f.Records[0].Positions = {{7, 0}};
       }},
      {"source positions out of order",
       [](FileSpec &f) {
         // Offsets 3 then 0 go backwards.
         f.Records[0].Positions = {{3, 0}, {0, 5}};
       }},
      {"call site inside an instruction", [](FileSpec &f) { f.Records[0].Sites = {1}; }},
  };
  for (const Broken &c : cases) {
    FileSpec f = ValidFile();
    c.change(f);
    bool withblock = false;
    EXPECT_EQ(LoadError(engine, Encode(f), &withblock), kBrokenMessage) << c.what;
    EXPECT_TRUE(withblock) << c.what;
  }
}

TEST_F(Reject, TheNestedExecutionRuleAcceptsWhatCompiledCodeDoes) {
  // `entry` whose body is an `extry`: the body ends there and the run goes on to the `ret` after it.
  FileSpec f = ValidFile();
  // ENTRY at 0 has operands 4 and 0, and its body is the EXTRY at 3. The run then reaches the RET
  // at 4.
  f.Records[0].Code = {VM_ENTRY, 4, 0, VM_EXTRY, VM_RET};
  EXPECT_EQ(LoadError(engine, Encode(f)), "loaded");
  // A super-class getter's segments end with `ret` and a zero word no run reaches.
  f.Records[1].Code = {VM_GLOBAL, 1, VM_SRV, 1, VM_RET, VM_NOP, VM_GLOBAL, 1, VM_SRV, 1, VM_RET, VM_NOP};
  f.Records[1].Kind = ctSuperClassGetter;
  f.Records[1].Sites = {0, 6};
  // The top level's dtContext entry for record 1 is dropped, so record 1 is tied to it only
  // through SuperGetter.
  f.Records[0].Data.pop_back();
  f.Records[0].SuperGetter = 1;
  EXPECT_EQ(LoadError(engine, Encode(f)), "loaded");
}

TEST_F(Reject, BrokenHeadersAndChunks) {
  const std::string valid = Encode(ValidFile());
  auto patched = [&valid](size_t at, const std::string &bytes) {
    std::string b = valid;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The field is written in host byte order, as Encode's PutInt32 is expected to write it.
  auto int32 = [](int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
  const size_t objs = valid.find("OBJS");
  // The last case finds the string pool by its count 3 followed by the length 6 of "global", then
  // overwrites that count with 99.
  const struct {
    const char *what;
    std::string bytes;
    bool withblock;
  } cases[] = {
      {"version 101", patched(4, "101"), false},
      {"not bytecode at all", "var a = 1; // some script text here", false},
      {"size field one too big", patched(8, int32(static_cast<int32_t>(valid.size() + 1))), false},
      {"size field one too small", patched(8, int32(static_cast<int32_t>(valid.size() - 1))), false},
      {"no DATA tag", patched(12, "DATE"), false},
      {"DATA size past the end", patched(16, int32(static_cast<int32_t>(valid.size()))), false},
      {"DATA size below its header", patched(16, int32(4)), false},
      {"no OBJS tag", patched(objs, "OBJ5"), false},
      {"record count past the end", patched(objs + 12, int32(1000)), true},
      {"negative record count", patched(objs + 12, int32(-1)), true},
      {"record tag LYN3", patched(objs + 16, "LYN3"), true},
      {"string pool count past the chunk", patched(valid.find(std::string("\x03\0\0\0\x06\0\0\0", 8)), int32(99)),
       false},
  };
  for (const auto &c : cases) {
    // Starting from the opposite of the expected value makes the check fail unless LoadError
    // actually set it.
    bool withblock = !c.withblock;
    EXPECT_EQ(LoadError(engine, c.bytes, &withblock), kBrokenMessage) << c.what;
    EXPECT_EQ(withblock, c.withblock) << c.what;
  }
}

TEST_F(Reject, EveryTruncationIsBroken) {
  // Cut anywhere, with the size field made to match the cut, so that the pools and records are what fails.
  const std::string valid = Encode(ValidFile());
  for (size_t len = 0; len < valid.size(); ++len) {
    std::string cut = valid.substr(0, len);
    // The size field at bytes 8..11 exists only from 12 bytes on. Matching it to the cut keeps the
    // header check from being what refuses the file.
    if (len >= 12) {
      const auto size = static_cast<int32_t>(len);
      cut.replace(8, 4, reinterpret_cast<const char *>(&size), 4);
    }
    EXPECT_EQ(LoadError(engine, cut), kBrokenMessage) << "cut at " << len;
  }
}

TEST_F(Reject, TheLoaderTakesOnlyTheBytecodeSignature) {
  const std::string valid = Encode(ValidFile());
  EXPECT_EQ(RunBytes(valid), "(int)7");
  std::string other = valid;
  // Version 101 is not taken as bytecode at all, so the loader leaves the content to the caller.
  other.replace(4, 3, "101");
  EXPECT_EQ(RunBytes(other), "not bytecode");
  // Structured data is read as a value (an empty array here), not run.
  EXPECT_EQ(RunBytes(std::string("KBAD100\0\x90", 9)).substr(0, 8), "(object)");
  // Seven bytes are one short of the 8-byte signature.
  EXPECT_EQ(RunBytes("LYN2100"), "not bytecode");  // shorter than a signature
  // The first 40 bytes still carry the signature, so the cut is loaded as bytecode and refused as
  // broken.
  EXPECT_EQ(RunBytes(valid.substr(0, 40)), "error: " + kBrokenMessage);
}

}  // namespace
