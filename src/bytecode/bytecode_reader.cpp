#include "bytecode/bytecode_reader.h"

#include <algorithm>
#include <vector>

#include "bytecode/byte_io.h"
#include "bytecode/bytecode_format.h"
#include "bytecode/code_verifier.h"
#include "bytecode/code_words.h"
#include "bytecode/constant_pools.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "vm/code_context.h"
#include "vm/script_block.h"

using namespace lynbc;

namespace {

// The file is broken (turned into LYNByteCodeBroken at the reader's boundary).
struct tBroken {};

void Require(bool ok) {
  if (!ok) throw tBroken();
}

struct tDataEntry {
  int32_t Type;
  int32_t Index;
};

struct tMember {
  int32_t Name;
  int32_t Context;
};

// One context record as stored, code still in plain numbers.
struct tRecord {
  int32_t Parent, Name, Kind;
  int32_t LocalSlots, ReservedSlots, TempRegisters, Arguments, UnnamedBase, RestBase;
  int32_t Setter, Getter, SuperGetter;
  std::vector<tLYNInterCodeContext::tSourcePos> Positions;
  std::vector<int32_t> Code;
  std::vector<uint8_t> CodeKinds;
  std::vector<tDataEntry> Data;
  std::vector<int32_t> Sites;
  std::vector<tMember> Members;
};

// The smallest record: tag, size, the fixed fields and five empty tables.
constexpr size_t kMinRecordSize = kChunkHeaderSize + kRecordFixedSize + 5 * 4;

tRecord ReadRecord(tLYNByteInput &in) {
  Require(in.TakeTag(kRecordTag));
  in.Int32();  // the record size: not needed for reading
  tRecord r;
  r.Parent = in.Int32();
  r.Name = in.Int32();
  r.Kind = in.Int32();
  r.LocalSlots = in.Int32();
  r.ReservedSlots = in.Int32();
  r.TempRegisters = in.Int32();
  r.Arguments = in.Int32();
  r.UnnamedBase = in.Int32();
  r.RestBase = in.Int32();
  r.Setter = in.Int32();
  r.Getter = in.Int32();
  r.SuperGetter = in.Int32();

  const size_t positions = in.Count(8);
  r.Positions.resize(positions);
  for (auto &p : r.Positions) p.CodePos = in.Int32();
  for (auto &p : r.Positions) p.SourcePos = in.Int32();

  const size_t words = in.Count(2);
  r.Code.resize(words);
  for (int32_t &w : r.Code) w = in.Int16();
  if (words % 2) in.Skip(2);

  const size_t data = in.Count(4);
  r.Data.resize(data);
  for (tDataEntry &d : r.Data) {
    d.Type = in.Int16();
    d.Index = in.Int16();
  }

  const size_t sites = in.Count(4);
  r.Sites.resize(sites);
  for (int32_t &s : r.Sites) s = in.Int32();

  const size_t members = in.Count(8);
  r.Members.resize(members);
  for (tMember &m : r.Members) {
    m.Name = in.Int32();
    m.Context = in.Int32();
  }
  return r;
}

bool InRange(int32_t i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// Whether a context may be held as a value (a constant or a member). The top level is held only by its
// block, and a property setter or getter only by its property: those two kinds find their block and
// their property through pointers that are not references.
bool MayBeHeld(const tRecord &r) {
  return r.Kind != ctTopLevel && r.Kind != ctPropertySetter && r.Kind != ctPropertyGetter;
}

class tReader {
 public:
  tReader(tLYN *engine, const tLYNString *name, const uint8_t *bytes, size_t size)
      : Engine_(engine), Name_(name), In_(bytes, size), Bytes_(bytes), Size_(size) {}

  tLYNScriptBlock *Read() {
    try {
      ReadHeaderAndPools();
    } catch (const tBroken &) {
      throw eLYNScriptError(LYNMsg::LYNByteCodeBroken.Text(), nullptr, 0);
    } catch (const tLYNByteInputEnd &) {
      throw eLYNScriptError(LYNMsg::LYNByteCodeBroken.Text(), nullptr, 0);
    }
    auto block = tLYNRef<tLYNScriptBlock>::Adopt(new tLYNScriptBlock(Engine_));
    if (Name_) block->SetName(*Name_, 0);
    bool broken = false;
    try {
      ReadRecords();
      Validate();
    } catch (const tBroken &) {
      broken = true;
    } catch (const tLYNByteInputEnd &) {
      broken = true;
    }
    if (broken) throw eLYNScriptError(LYNMsg::LYNByteCodeBroken.Text(), block.Get(), 0);
    Build(block.Get());
    return block.Detach();
  }

 private:
  void ReadHeaderAndPools() {
    Require(Size_ >= kHeaderSize + kChunkHeaderSize && LYNIsByteCode(In_.Take(8)));
    Require(In_.Int32() == static_cast<int64_t>(Size_));
    Require(In_.TakeTag(kDataTag));
    const int32_t datasize = In_.Int32();
    Require(datasize >= static_cast<int32_t>(kChunkHeaderSize) && static_cast<size_t>(datasize) <= Size_ - kHeaderSize);
    tLYNByteInput pools(Bytes_ + kHeaderSize + kChunkHeaderSize, static_cast<size_t>(datasize) - kChunkHeaderSize);
    Pools_.Read(pools);
    In_.MoveTo(kHeaderSize + static_cast<size_t>(datasize));
    Require(In_.TakeTag(kObjectsTag));
    In_.Int32();  // the chunk size: the records are read in sequence
    Top_ = In_.Int32();
  }

  void ReadRecords() {
    const size_t count = In_.Count(kMinRecordSize);
    Records_.reserve(count);
    for (size_t i = 0; i < count; ++i) Records_.push_back(ReadRecord(In_));
  }

  void Validate() {
    const size_t n = Records_.size();
    Require(Top_ == -1 || (InRange(Top_, n) && Records_[static_cast<size_t>(Top_)].Kind == ctTopLevel));
    for (size_t i = 0; i < n; ++i) ValidateRecord(i);
    RequireNoReferenceCycle();
  }

  void ValidateRecord(size_t i) {
    tRecord &r = Records_[i];
    const size_t n = Records_.size();
    const auto self = static_cast<int32_t>(i);
    Require(r.Kind >= ctTopLevel && r.Kind <= ctSuperClassGetter);
    Require(r.Kind != ctTopLevel || self == Top_);  // one top level, the one the header names
    Require(r.Parent == -1 || (InRange(r.Parent, n) && r.Parent != self));
    Require(r.Name == -1 || InRange(r.Name, Pools_.Strings.size()));

    // The frame: every count must keep the registers the interpreter writes inside it.
    Require(r.LocalSlots >= 0 && r.ReservedSlots >= 0 && r.TempRegisters >= 0);
    Require(static_cast<int64_t>(r.LocalSlots) + r.ReservedSlots <= -kWordMin && r.TempRegisters <= kWordMax);
    // The runtime keeps at least the reserved registers of every frame; the locals lie below them.
    const int32_t below = std::max(r.ReservedSlots, VMFrameReservedSlots) + r.LocalSlots;
    Require(r.Arguments >= 0 && r.Arguments <= below - VMFrameReservedSlots);
    Require(r.UnnamedBase >= 0);
    Require(r.RestBase == -1 || (r.RestBase >= 0 && r.RestBase < below - VMFrameReservedSlots));

    // A setter, getter or super-class getter belongs to the context that names it.
    for (int32_t owned : {r.Setter, r.Getter, r.SuperGetter})
      Require(owned == -1 || (InRange(owned, n) && Records_[static_cast<size_t>(owned)].Parent == self));

    int32_t last = 0;
    for (const auto &p : r.Positions) {
      Require(p.CodePos >= last && static_cast<size_t>(p.CodePos) <= r.Code.size());
      last = p.CodePos;
    }

    for (const tDataEntry &d : r.Data) {
      switch (d.Type) {
        case dtContext:
        case dtContextAlt:
          Require(InRange(d.Index, n) && MayBeHeld(Records_[static_cast<size_t>(d.Index)]));
          break;
        case dtString:
          Require(InRange(d.Index, Pools_.Strings.size()));
          break;
        case dtOctet:
          Require(InRange(d.Index, Pools_.Octets.size()));
          break;
        case dtReal:
          Require(InRange(d.Index, Pools_.Reals.size()));
          break;
        case dtByte:
          Require(InRange(d.Index, Pools_.Bytes.size()));
          break;
        case dtShort:
          Require(InRange(d.Index, Pools_.Shorts.size()));
          break;
        case dtInt:
          Require(InRange(d.Index, Pools_.Ints.size()));
          break;
        case dtLong:
          Require(InRange(d.Index, Pools_.Longs.size()));
          break;
        default:
          break;  // void, a null object, or an unknown type (read as void)
      }
    }

    for (const tMember &m : r.Members) {
      Require(r.Parent != -1 && InRange(m.Name, Pools_.Strings.size()) && InRange(m.Context, n) &&
              MayBeHeld(Records_[static_cast<size_t>(m.Context)]));
      // A member is named as a declaration names it: a text without NUL characters, not empty.
      const tLYNString &name = Pools_.Strings[static_cast<size_t>(m.Name)];
      Require(!name.IsEmpty() && name.View().find(u'\0') == std::u16string_view::npos);
    }

    Require(LYNClassifyCodeWords(r.Code.data(), r.Code.size(), r.CodeKinds));
    std::vector<int32_t> starts = r.Sites;
    if (!r.Code.empty()) starts.push_back(0);
    const tLYNCodeLimits limits{-below, r.TempRegisters, static_cast<int32_t>(r.Data.size())};
    Require(LYNVerifyLoadedCode(r.Code, r.CodeKinds, limits, starts));
  }

  // Contexts hold each other through constants, members, setters and getters: a cycle among those
  // references would keep every context in it alive forever.
  void RequireNoReferenceCycle() {
    const size_t n = Records_.size();
    std::vector<std::vector<int32_t>> held(n);
    for (size_t i = 0; i < n; ++i) {
      const tRecord &r = Records_[i];
      for (const tDataEntry &d : r.Data)
        if (d.Type == dtContext || d.Type == dtContextAlt) held[i].push_back(d.Index);
      for (int32_t owned : {r.Setter, r.Getter, r.SuperGetter})
        if (owned >= 0) held[i].push_back(owned);
      for (const tMember &m : r.Members) held[static_cast<size_t>(r.Parent)].push_back(m.Context);
    }
    // Depth-first search with an explicit stack: 0 unvisited, 1 on the path, 2 done.
    std::vector<uint8_t> state(n, 0);
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t root = 0; root < n; ++root) {
      if (state[root]) continue;
      state[root] = 1;
      stack.push_back({root, 0});
      while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next == held[node].size()) {
          state[node] = 2;
          stack.pop_back();
          continue;
        }
        const auto to = static_cast<size_t>(held[node][next++]);
        Require(state[to] != 1);
        if (state[to] == 0) {
          state[to] = 1;
          stack.push_back({to, 0});
        }
      }
    }
  }

  tLYNVariant Constant(const tDataEntry &d) const {
    const auto i = static_cast<size_t>(d.Index);
    switch (d.Type) {
      case dtObject:
        return tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr), nullptr);
      case dtString:
        return tLYNVariant(Pools_.Strings[i]);
      case dtOctet:
        return Pools_.Octets[i];
      case dtReal:
        return tLYNVariant(Pools_.Reals[i]);
      case dtByte:
        return tLYNVariant(Pools_.Bytes[i]);
      case dtShort:
        return tLYNVariant(Pools_.Shorts[i]);
      case dtInt:
        return tLYNVariant(Pools_.Ints[i]);
      case dtLong:
        return tLYNVariant(Pools_.Longs[i]);
      default:
        return tLYNVariant();  // contexts are filled in once all exist
    }
  }

  tLYNString NameOf(int32_t index) const {
    return index < 0 ? tLYNString() : Pools_.Strings[static_cast<size_t>(index)];
  }

  void Build(tLYNScriptBlock *block) {
    const size_t n = Records_.size();
    // The creation reference of every context until the end; the top level's passes to the block.
    std::vector<tLYNRef<tLYNInterCodeContext>> made(n);
    {
      for (size_t i = 0; i < n; ++i) {
        tRecord &r = Records_[i];
        made[i] = tLYNRef<tLYNInterCodeContext>::Adopt(new tLYNInterCodeContext(NameOf(r.Name), block, r.Kind));
        tLYNInterCodeContext *c = made[i].Get();
        c->LocalSlotCount = r.LocalSlots;
        c->ReservedSlotCount = r.ReservedSlots;
        c->TempRegisterCount = r.TempRegisters;
        c->ArgumentCount = r.Arguments;
        c->UnnamedArgumentBase = r.UnnamedBase;
        c->RestParameterBase = r.RestBase;
        c->SourcePositions = std::move(r.Positions);
        c->Code.assign(r.Code.begin(), r.Code.end());
        LYNCodeToMemoryForm(c->Code, r.CodeKinds);
        c->Data.reserve(r.Data.size());
        for (const tDataEntry &d : r.Data) c->Data.push_back(Constant(d));
      }
      for (size_t i = 0; i < n; ++i) Link(made, i);
    }
    if (Top_ >= 0) block->SetTopLevel(made[static_cast<size_t>(Top_)]);
  }

  void Link(const std::vector<tLYNRef<tLYNInterCodeContext>> &made, size_t i) {
    const tRecord &r = Records_[i];
    tLYNInterCodeContext *c = made[i].Get();
    auto at = [&made](int32_t index) { return index < 0 ? nullptr : made[static_cast<size_t>(index)].Get(); };
    c->SetParent(at(r.Parent));
    // The setter, getter and super-class getter are held by their owner.
    c->PropSetter = tLYNRef<tLYNInterCodeContext>(at(r.Setter));
    c->PropGetter = tLYNRef<tLYNInterCodeContext>(at(r.Getter));
    if ((c->SuperClassGetter = tLYNRef<tLYNInterCodeContext>(at(r.SuperGetter)))) {
      // The getter's record lists its call sites; the class keeps them.
      c->SuperClassGetterPointer = Records_[static_cast<size_t>(r.SuperGetter)].Sites;
    }
    for (const tMember &m : r.Members) {
      tLYNInterCodeContext *parent = at(r.Parent);
      const tLYNVariant value = at(m.Context)->GetFunctionObject();
      parent->SetNestedMember(NameOf(m.Name), value);
    }
    for (size_t k = 0; k < r.Data.size(); ++k) {
      const tDataEntry &d = r.Data[k];
      if (d.Type == dtContext || d.Type == dtContextAlt) c->Data[k] = at(d.Index)->GetFunctionObject();
    }
  }

  tLYN *Engine_;
  const tLYNString *Name_;
  tLYNByteInput In_;
  const uint8_t *Bytes_;
  size_t Size_;
  tLYNConstantPools Pools_;
  int32_t Top_ = -1;
  std::vector<tRecord> Records_;
};

}  // namespace

tLYNScriptBlock *LYNReadByteCode(tLYN *engine, const tLYNString *name, const uint8_t *bytes, size_t size) {
  return tReader(engine, name, bytes, size).Read();
}
