/*
 * Lays out every code context of a script block as one bytecode file in memory, and can then write
 * that file to a stream. The constructor numbers each context by its position in the block's list.
 * It keys that number both by the context pointer and by its object interface, so parents,
 * setters, getters, members and context constants can all be written as indices. Build writes each
 * record into its own buffer first, and writing records fills Pools_. Only then does it emit the
 * pools ahead of the records, so this order must hold. Chunk sizes and the total size are written
 * as zero and patched once the layout is complete.
 */
#include "bytecode/bytecode_writer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "bytecode/byte_io.h"
#include "bytecode/bytecode_format.h"
#include "bytecode/code_words.h"
#include "bytecode/constant_pools.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/storage_hooks.h"
#include "vm/code_context.h"
#include "vm/script_block.h"

using namespace lynbc;

namespace {

// Names the context by its own name, or by its context type's name when it has none; raises and
// never returns.
[[noreturn]] void RaiseOutOfRange(const char16_t *what, const tLYNInterCodeContext *c) {
  tLYNString name = c->GetName();
  if (name.IsEmpty()) name = tLYNString(LYNContextTypeName(c->GetContextType()));
  RaiseError(tLYNString(u"Bytecode write error: ") + what + u" out of the 16-bit range: " + name);
}

// ObjectIndex_ is keyed by this pointer, so a data constant whose RawObject equals it is written
// as a reference to that context rather than as an object.
const iLYNDispatch2 *AsObject(const tLYNInterCodeContext *c) {
  return static_cast<const iLYNDispatch2 *>(static_cast<const tLYNCustomObject *>(c));
}

class tBlockWriter {
 public:
  tBlockWriter(tLYNScriptBlock *block, bool debuginfo) : Contexts_(block->GetContexts()), Debug_(debuginfo) {
    for (size_t i = 0; i < Contexts_.size(); ++i) {
      const tLYNInterCodeContext *c = Contexts_[i];
      Index_[c] = static_cast<int32_t>(i);
      ObjectIndex_[AsObject(c)] = static_cast<int32_t>(i);
    }
    // The call sites of a super-class getter are kept by its class.
    for (const tLYNInterCodeContext *c : Contexts_)
      if (c->SuperClassGetter) Sites_[c->SuperClassGetter.Get()] = &c->SuperClassGetterPointer;
    // -1 when no top-level context is among the block's contexts, a value the reader accepts.
    Top_ = IndexOf(block->TopLevelContext());
  }

  std::vector<uint8_t> Build() {
    std::vector<tLYNByteOutput> records(Contexts_.size());
    for (size_t i = 0; i < Contexts_.size(); ++i) WriteRecord(records[i], Contexts_[i]);

    tLYNByteOutput out;
    out.PutBytes(kSignature, 8);
    out.PutInt32(0);  // total size, patched below
    // Offset of the DATA tag; its stored size counts its 8-byte header, so pools of 100 bytes give
    // objs = 120 and a size of 108.
    const size_t data = out.Size();
    out.PutBytes(kDataTag, 4);
    out.PutInt32(0);
    Pools_.Write(out);
    const size_t objs = out.Size();
    out.PutBytes(kObjectsTag, 4);
    out.PutInt32(0);
    // The record count follows; each record is prefixed with its tag and its body size, which
    // excludes those 8 bytes.
    out.PutInt32(Top_);
    out.PutInt32(static_cast<int32_t>(records.size()));
    for (tLYNByteOutput &r : records) {
      out.PutBytes(kRecordTag, 4);
      out.PutInt32(static_cast<int32_t>(r.Size()));
      out.PutBytes(r.Bytes().data(), r.Size());
    }
    // Every size is an int32 field, so this check must come before patching.
    if (out.Size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      RaiseError(tLYNString(u"Bytecode write error: the file would exceed 2 GB"));
    out.PatchInt32(8, static_cast<int32_t>(out.Size()));
    out.PatchInt32(data + 4, static_cast<int32_t>(objs - data));
    // The OBJS size runs from its tag to the end, since the records are last.
    out.PatchInt32(objs + 4, static_cast<int32_t>(out.Size() - objs));
    return std::move(out.Bytes());
  }

 private:
  // Null and any context outside the block both give -1, the file's marker for none.
  int32_t IndexOf(const tLYNInterCodeContext *c) const {
    auto it = Index_.find(c);
    return it == Index_.end() ? -1 : it->second;
  }

  // The field order must match ReadRecord. It writes twelve int32 fields (kRecordFixedSize, 48
  // bytes), then the positions, code, data, call sites and members; Build adds the tag and size.
  void WriteRecord(tLYNByteOutput &r, const tLYNInterCodeContext *c) {
    const tLYNInterCodeContext *parent = c->GetParent();
    r.PutInt32(IndexOf(parent));
    // An empty name becomes -1, which the reader turns back into an empty string.
    r.PutInt32(c->GetName().IsEmpty() ? -1 : Pools_.AddString(c->GetName()));
    r.PutInt32(c->GetContextType());
    r.PutInt32(c->LocalSlotCount);
    r.PutInt32(c->ReservedSlotCount);
    r.PutInt32(c->TempRegisterCount);
    r.PutInt32(c->ArgumentCount);
    r.PutInt32(c->UnnamedArgumentBase);
    r.PutInt32(c->RestParameterBase);
    r.PutInt32(IndexOf(c->PropSetter.Get()));
    r.PutInt32(IndexOf(c->PropGetter.Get()));
    r.PutInt32(IndexOf(c->SuperClassGetter.Get()));

    WriteSourcePositions(r, c);
    WriteCode(r, c);
    WriteData(r, c);

    // Only a super-class getter has call sites; every other record writes an empty table.
    auto sites = Sites_.find(c);
    if (sites == Sites_.end()) {
      r.PutInt32(0);
    } else {
      r.PutInt32(static_cast<int32_t>(sites->second->size()));
      for (int32_t pos : *sites->second) r.PutInt32(pos);
    }

    // A function, property or class nested in a function or class is a member of its parent: the
    // record lists itself so that loading re-creates that member.
    const int kind = c->GetContextType();
    const int pkind = parent ? parent->GetContextType() : -1;
    // For example, a function nested in a class writes one member entry naming itself, and the
    // reader sets it as a nested member of that class. Requiring the parent in the block keeps the
    // member's parent index valid.
    if ((kind == ctFunction || kind == ctProperty || kind == ctClass) && (pkind == ctFunction || pkind == ctClass) &&
        IndexOf(parent) >= 0) {
      r.PutInt32(1);
      r.PutInt32(Pools_.AddString(c->GetName()));
      r.PutInt32(IndexOf(c));
    } else {
      r.PutInt32(0);
    }
  }

  void WriteSourcePositions(tLYNByteOutput &r, const tLYNInterCodeContext *c) {
    // Without debug info the table is empty. Otherwise all code positions come first, then all
    // source positions, matching the reader's two loops.
    if (!Debug_) {
      r.PutInt32(0);
      return;
    }
    const auto &table = c->SourcePositions;
    r.PutInt32(static_cast<int32_t>(table.size()));
    for (const auto &e : table) r.PutInt32(e.CodePos);
    for (const auto &e : table) {
      // Values outside 0..INT32_MAX raise instead of being truncated into the int32 field.
      if (e.SourcePos < 0 || e.SourcePos > std::numeric_limits<int32_t>::max())
        RaiseError(tLYNString(u"Bytecode write error: source position out of the 32-bit range: ") + c->GetName());
      r.PutInt32(static_cast<int32_t>(e.SourcePos));
    }
  }

  // LYNCodeToPlain turns in-memory code back into plain numbers, and the reader reverses it with
  // LYNCodeToMemoryForm. Each word must fit int16 because the reader sign-extends it.
  void WriteCode(tLYNByteOutput &r, const tLYNInterCodeContext *c) {
    std::vector<int32_t> plain;
    if (!LYNCodeToPlain(c->Code, plain)) RaiseError(LYNMsg::LYNInternalError.Text());
    for (int32_t w : plain)
      if (!FitsWord(w)) RaiseOutOfRange(u"code operand", c);
    r.PutInt32(static_cast<int32_t>(plain.size()));
    for (int32_t w : plain) r.PutInt16(w);
    // An odd word count leaves 2 bytes that the reader skips: 5 words take 10 bytes plus 2.
    r.Pad4();
  }

  void WriteData(tLYNByteOutput &r, const tLYNInterCodeContext *c) {
    r.PutInt32(static_cast<int32_t>(c->Data.size()));
    for (const tLYNVariant &v : c->Data) {
      int32_t type = dtVoid;
      int32_t index = 0;
      switch (v.Type()) {
        case vtVoid:
          break;
        case vtObject: {
          auto it = ObjectIndex_.find(v.RawObject());
          if (it != ObjectIndex_.end()) {
            type = dtContext;
            index = it->second;
          } else {
            type = dtObject;
            index = v.RawObject() ? -1 : 0;  // anything but a context of the file reads as a null object
          }
          break;
        }
        case vtString:
          type = dtString;
          index = Pools_.AddString(v.AsString());
          break;
        case vtOctet:
          type = dtOctet;
          index = Pools_.AddOctet(v.RawOctet());
          break;
        case vtReal:
          type = dtReal;
          index = Pools_.AddReal(v.RawReal());
          break;
        case vtInteger: {
          const int64_t i = v.RawInteger();
          // Integers go to the narrowest pool: 100 to dtByte, 1000 to dtShort, 70000 to dtInt,
          // 2^40 to dtLong.
          if (i >= -128 && i <= 127) {
            type = dtByte;
            index = Pools_.AddByte(i);
          } else if (FitsWord(i)) {
            type = dtShort;
            index = Pools_.AddShort(i);
          } else if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) {
            type = dtInt;
            index = Pools_.AddInt(i);
          } else {
            type = dtLong;
            index = Pools_.AddLong(i);
          }
          break;
        }
      }
      // For a context the index is its position, so a context numbered above 32767 also raises
      // here.
      if (!FitsWord(index)) RaiseOutOfRange(u"constant index", c);
      r.PutInt16(type);
      r.PutInt16(index);
    }
  }

  std::vector<tLYNInterCodeContext *> Contexts_;
  bool Debug_;
  int32_t Top_ = -1;
  std::unordered_map<const tLYNInterCodeContext *, int32_t> Index_;
  // Maps each context's object interface to the same number as Index_.
  std::unordered_map<const iLYNDispatch2 *, int32_t> ObjectIndex_;
  // Maps a super-class getter to the call-site list held by its class.
  std::unordered_map<const tLYNInterCodeContext *, const std::vector<int32_t> *> Sites_;
  // Shared by all records; Build writes it only after every record is done.
  tLYNConstantPoolBuilder Pools_;
};

}  // namespace

std::vector<uint8_t> LYNBuildByteCode(tLYNScriptBlock *block, bool debuginfo) {
  return tBlockWriter(block, debuginfo).Build();
}

void LYNWriteByteCode(tLYNScriptBlock *block, tLYNBinaryStream *output, bool debuginfo) {
  const std::vector<uint8_t> bytes = LYNBuildByteCode(block, debuginfo);
  size_t done = 0;
  while (done < bytes.size()) {
    // Writes in pieces of at most 2^30 bytes, so each length fits the stream's uint32 count; a 1.5
    // GB file takes a 1 GiB write, then the rest. A short positive write continues from where it
    // stopped, while zero raises LYNWriteError.
    const auto chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
    const uint32_t written = output->Write(bytes.data() + done, chunk);
    if (written == 0 || written > chunk) RaiseError(LYNMsg::LYNWriteError.Text());
    done += written;
  }
}
