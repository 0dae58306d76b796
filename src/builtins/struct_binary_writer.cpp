// The structured binary writer.
#include "builtins/struct_binary_writer.h"

#include <bit>

#include "builtins/member_callback.h"
#include "builtins/struct_binary_format.h"
#include "engine/errors.h"
#include "engine/messages.h"

namespace B = LYNStructBinary;

namespace {

[[noreturn]] void RaiseWriteError() { RaiseError(LYNMsg::LYNWriteError.Text()); }

// Picks the shortest form that holds v. A value from 0 to kPositiveFixMax is its own single byte.
// Larger values take a tag and then 1, 2 or 4 bytes. For example, 300 is above UINT8_MAX but
// within UINT16_MAX, so it is written as kUInt16 followed by 0x2C 0x01.
void PutInteger(tLYNStructBinaryOutput &out, int64_t v) {
  if (v >= 0) {
    if (v <= B::kPositiveFixMax) {
      out.Byte(static_cast<uint8_t>(v));
    } else if (v <= UINT8_MAX) {
      out.Byte(B::kUInt8);
      out.Byte(static_cast<uint8_t>(v));
    } else if (v <= UINT16_MAX) {
      out.Byte(B::kUInt16);
      out.U16(static_cast<uint32_t>(v));
    } else if (v <= UINT32_MAX) {
      out.Byte(B::kUInt32);
      out.U32(static_cast<uint32_t>(v));
    } else {
      // Only values above UINT32_MAX reach this branch. They are written as all eight bytes behind
      // their own tag, kept apart from the signed kInt64 form.
      out.Byte(B::kInt64High);
      out.U64(static_cast<uint64_t>(v));
    }
  } else if (v >= INT8_MIN) {
    out.Byte(B::kInt8);
    out.Byte(static_cast<uint8_t>(v));
  } else if (v >= INT16_MIN) {
    out.Byte(B::kInt16);
    out.U16(static_cast<uint32_t>(v));
  } else if (v >= INT32_MIN) {
    out.Byte(B::kInt32);
    out.U32(static_cast<uint32_t>(v));
  } else {
    out.Byte(B::kInt64);
    out.U64(static_cast<uint64_t>(v));
  }
}

// A null string is written as the empty string. The length counts UTF-16 units, not bytes. A
// length beyond UINT32_MAX fits no form and raises the write error.
void PutString(tLYNStructBinaryOutput &out, const tLYNVariantString *s) {
  const size_t len = s ? static_cast<size_t>(s->Length) : 0;
  if (len <= B::kFixStringMax) {
    out.Byte(static_cast<uint8_t>(B::kFixString + len));
  } else if (len <= UINT8_MAX) {
    out.Byte(B::kString8);
    out.Byte(static_cast<uint8_t>(len));
  } else if (len <= UINT16_MAX) {
    out.Byte(B::kString16);
    out.U16(static_cast<uint32_t>(len));
  } else if (len <= UINT32_MAX) {
    out.Byte(B::kString32);
    out.U32(static_cast<uint32_t>(len));
  } else {
    RaiseWriteError();
  }
  // Returning here before reading the text matters: when the length is 0, s may be null.
  if (len == 0) return;
  const tLYNChar *text = s->Text();
  // On a little-endian host the units already sit in memory in the stored byte order, so they go
  // out as one block of len * 2 bytes. On any other host each unit goes through U16.
  if constexpr (std::endian::native == std::endian::little) {
    out.Bytes(text, len * 2);
  } else {
    for (size_t i = 0; i < len; ++i) out.U16(text[i]);
  }
}

// Octet lengths are 32-bit, so the 32-bit form always suffices and no error case exists. There is
// no 8-bit length form here. A null octet is written as empty.
void PutOctet(tLYNStructBinaryOutput &out, const tLYNVariantOctet *o) {
  const uint32_t len = o ? o->Length : 0;
  if (len <= B::kFixOctetMax) {
    out.Byte(static_cast<uint8_t>(B::kFixOctet + len));
  } else if (len <= UINT16_MAX) {
    out.Byte(B::kOctet16);
    out.U16(len);
  } else {
    out.Byte(B::kOctet32);
    out.U32(len);
  }
  if (len > 0) out.Bytes(o->Data, len);
}

// A container's count in its short, 16-bit or 32-bit form.
void PutCount(tLYNStructBinaryOutput &out, size_t n, uint8_t fix, uint32_t fixmax, uint8_t form16, uint8_t form32) {
  // In the short form the count is added to the tag byte itself. For example, 3 entries with
  // kFixMap become the single byte kFixMap + 3.
  if (n <= fixmax) {
    out.Byte(static_cast<uint8_t>(fix + n));
  } else if (n <= UINT16_MAX) {
    out.Byte(form16);
    out.U16(static_cast<uint32_t>(n));
  } else if (n <= UINT32_MAX) {
    out.Byte(form32);
    out.U32(static_cast<uint32_t>(n));
  } else {
    RaiseWriteError();
  }
}

// Pops the container again when the write leaves by an exception as well, so the stack stays
// matched to the current path.
struct tOnStack {
  tLYNStructStack &Stack;
  tOnStack(tLYNStructStack &stack, iLYNDispatch2 *o) : Stack(stack) { Stack.push_back(o); }
  ~tOnStack() { Stack.pop_back(); }
};

// Counts the visible members of a dictionary (the map's count comes before its entries).
class tSaveMemberCountCallback final : public tLYNMemberCallback {
 public:
  size_t Count = 0;

 protected:
  void Member(const tLYNVariant &, uint32_t, const tLYNVariant &) override { ++Count; }
};

// The entries of a map: each visible member's name and value.
class tSaveStructBinayCallback final : public tLYNMemberCallback {
 public:
  tSaveStructBinayCallback(tLYNStructStack &stack, tLYNStructBinaryOutput &out) : Stack_(stack), Out_(out) {}
  size_t Written = 0;

 protected:
  // A name that is not a string is written as the empty string. The value goes back through
  // LYNWriteStructBinaryValue, so nested containers recurse from here.
  void Member(const tLYNVariant &name, uint32_t, const tLYNVariant &value) override {
    PutString(Out_, name.IsString() ? name.RawString() : nullptr);
    LYNWriteStructBinaryValue(value, Stack_, Out_);
    ++Written;
  }

 private:
  tLYNStructStack &Stack_;
  tLYNStructBinaryOutput &Out_;
};

}  // namespace

void LYNWriteStructBinaryValue(const tLYNVariant &v, tLYNStructStack &stack, tLYNStructBinaryOutput &out) {
  switch (v.Type()) {
    // Each non-object type returns from its case. Only vtObject falls through to the container
    // handling below.
    case vtVoid: out.Byte(B::kVoid); return;
    case vtInteger: PutInteger(out, v.RawInteger()); return;
    case vtReal:
      out.Byte(B::kDouble);
      // The real is written as its raw IEEE bit pattern, eight bytes little-endian.
      out.U64(std::bit_cast<uint64_t>(v.RawReal()));
      return;
    case vtString: PutString(out, v.RawString()); return;
    case vtOctet: PutOctet(out, v.RawOctet()); return;
    case vtObject: break;
  }
  const tLYNVariantClosure &c = v.RawClosure();
  iLYNDispatch2 *selected = c.ObjThis ? c.ObjThis : c.Object;
  tLYNSaveStructuredDataCallback *container = nullptr;
  // A null object, an object already on the stack, or anything that is not an Array or live
  // Dictionary is written as kNull. This is what ends a tree that holds itself.
  if (selected && !LYNIsOnStructStack(stack, selected)) container = LYNGetSaveStructuredDataCallback(selected);
  if (!container) {
    out.Byte(B::kNull);
    return;
  }
  // Checked before each step deeper, so deep nesting raises the nesting error rather than
  // exhausting the native stack.
  LYNCheckStructNesting();
  const tOnStack on(stack, selected);
  container->SaveStructuredDataBinary(stack, out);
}

void LYNWriteStructBinaryArray(const tLYNArrayItems &items, tLYNStructStack &stack, tLYNStructBinaryOutput &out) {
  PutCount(out, items.size(), B::kFixArray, B::kFixArrayMax, B::kArray16, B::kArray32);
  for (const tLYNVariant &item : items) LYNWriteStructBinaryValue(item, stack, out);
}

// Two passes are needed because the map's count is written before its entries and is known only
// after a full enumeration.
void LYNWriteStructBinaryDictionary(iLYNDispatch2 *dictionary, tLYNStructStack &stack, tLYNStructBinaryOutput &out) {
  tSaveMemberCountCallback counter;
  counter.Enumerate(dictionary);
  PutCount(out, counter.Count, B::kFixMap, B::kFixMapMax, B::kMap16, B::kMap32);
  tSaveStructBinayCallback entries(stack, out);
  entries.Enumerate(dictionary);
  // Writing runs no script code, so the members cannot change between the two passes.
  if (entries.Written != counter.Count) RaiseWriteError();
}
