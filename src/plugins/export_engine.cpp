// The engine operations of the exported table. Each thunk is the C-callable form of one engine
// operation (object first, references as pointers, class-typed results constructed into the caller's
// storage, octet bodies made by the engine; see include/lyn2plugin.h) and hands over to the engine's
// own code. Engine failures leave as the engine's exceptions.
#include <cstdlib>
#include <cstring>
#include <new>

#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "builtins/sprintf.h"
#include "engine/custom_object.h"
#include "engine/errors.h"
#include "engine/global_string_map.h"
#include "engine/messages.h"
#include "platform/codepage.h"
#include "plugins/export_types.h"

namespace LYNExportThunk {
namespace {

// Text lengths of engine strings counted in UTF-16 units, not bytes.
size_t Units(const lyn_char *s) { return LYNTextLength(s); }
// Lets raw engine text be compared and searched as a string view without copying it.
std::u16string_view View(const lyn_char *s) { return {s ? s : u"", Units(s)}; }
tLYNString Narrow(const lyn_nchar *s) { return tLYNString::FromNarrow(s); }
// A count given as a signed length: negative counts as none.
size_t Count(lyn_int n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// A body the caller will write into: a new one for a shared body (its text copied), else itself.
tLYNVariantString *Writable(tLYNString &s) {
  // A null body is the empty text; writing into it needs a fresh body adopted by s.
  tLYNVariantString *body = s.Body();
  if (!body) {
    body = LYNAllocateStringBody();
    s = tLYNString::Adopt(body);
  } else if (body->IsShared()) {
    tLYNString copy = tLYNString::Adopt(LYNAllocateStringBody());
    copy.Body()->Append(body->Text(), static_cast<size_t>(body->Length));
    s = std::move(copy);
    body = s.Body();
  }
  // The caller is about to change the text, so any hint kept for the old text is cleared; every
  // writer in this file zeroes Hint after changing a body.
  body->Hint = 0;
  return body;
}

// Text of a body (null: empty).
std::u16string_view BodyView(const tLYNVariantString *b) {
  // A null body reads as the empty text, so appending a null body adds nothing.
  return b ? std::u16string_view(b->Text(), static_cast<size_t>(b->Length)) : std::u16string_view();
}

// Only A–Z are folded, by adding 32, so non-ASCII letters compare by raw unit value; when one text
// is a prefix of the other, the shorter sorts first. For example "abc" against "ABD" folds to 'c'
// (0x63) against 'd' (0x64) and gives -1, and "ab" against "abc" also gives -1.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
  auto lower = [](tLYNChar c) { return (c >= u'A' && c <= u'Z') ? tLYNChar(c + 32) : c; };
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const tLYNChar x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The packed forms read by the constructors from a byte cursor (advanced past what was read): a text
// is a 32-bit little-endian unit count and that many UTF-16LE units; an octet a 32-bit byte count and
// the bytes; a value a kind byte (tLYNVariantType) followed by nothing (void, object: a void value),
// a text, an octet, or 8 little-endian bytes of an integer or a real.
uint32_t ReadWord(const lyn_uint8 **cursor) {
  // The start is captured before the cursor moves, so the four bytes are read from where the word
  // began.
  const lyn_uint8 *p = *cursor;
  *cursor += 4;
  // Little-endian assembly: bytes 01 02 00 00 give 0x0201, which is 513.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t ReadQuad(const lyn_uint8 **cursor) {
  // The low word is read into its own variable first, because two ReadWord calls in one expression
  // would have no fixed order and could swap the halves.
  const uint64_t low = ReadWord(cursor);
  return low | uint64_t(ReadWord(cursor)) << 32;
}
// Each unit is taken from two bytes, low byte first, counted from the cursor; the cursor is moved
// only once the loop is done.
tLYNString ReadText(const lyn_uint8 **cursor) {
  const uint32_t n = ReadWord(cursor);
  std::u16string text(n, u'\0');
  for (uint32_t i = 0; i < n; ++i) text[i] = static_cast<tLYNChar>((*cursor)[2 * i] | (*cursor)[2 * i + 1] << 8);
  *cursor += 2 * size_t{n};
  return tLYNString(text);
}
tLYNVariantOctet *ReadOctet(const lyn_uint8 **cursor) {
  // The octet is built from the n bytes at the cursor, and the cursor then skips exactly those
  // bytes.
  const uint32_t n = ReadWord(cursor);
  tLYNVariantOctet *o = LYNCreateOctet(*cursor, n);
  *cursor += n;
  return o;
}
tLYNVariant ReadValue(const lyn_uint8 **cursor) {
  // Kinds other than text, octet, integer and real, including void and object, take up only the
  // kind byte and give a void value.
  const lyn_uint8 kind = **cursor;
  *cursor += 1;
  switch (kind) {
    case vtString: return tLYNVariant(ReadText(cursor));
    case vtOctet: {
      tLYNVariantOctet *o = ReadOctet(cursor);
      tLYNVariant v(o);
      // The variant keeps its own reference, so the reference the creation returned is dropped
      // here and the octet is owned by the value alone.
      if (o) o->Release();
      return v;
    }
    case vtInteger: return tLYNVariant(static_cast<int64_t>(ReadQuad(cursor)));
    case vtReal: {
      const uint64_t bits = ReadQuad(cursor);
      double r;
      // Copies the eight bytes as the bit pattern of a double without breaking aliasing rules.
      std::memcpy(&r, &bits, sizeof r);
      return tLYNVariant(r);
    }
    default: return tLYNVariant();
  }
}

// The C inverse of EscapeC: simple escapes, \xHH.. and octal \ooo.
void Unescape(std::u16string_view s, std::u16string &out) {
  // Gives the digit value of a hexadecimal character, or -1 so the \x loop stops at the first unit
  // that is not a hex digit.
  auto hex = [](tLYNChar c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash that is the last unit is kept as it is.
    if (s[i] != u'\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const tLYNChar c = s[++i];
    switch (c) {
      case u'a': out += tLYNChar(7); break;
      case u'b': out += tLYNChar(8); break;
      case u't': out += tLYNChar(9); break;
      case u'n': out += tLYNChar(10); break;
      case u'v': out += tLYNChar(11); break;
      case u'f': out += tLYNChar(12); break;
      case u'r': out += tLYNChar(13); break;
      // \x takes every hex digit that follows but keeps only the low 16 bits, so the last four
      // digits win: "\x41" gives 'A', and "\x12345" runs through 0x1, 0x12, 0x123, 0x1234 and then
      // 0x12345 masked to 0x2345.
      case u'x': {
        uint32_t v = 0;
        size_t digits = 0;
        while (i + 1 < s.size() && hex(s[i + 1]) >= 0) v = (v << 4 | uint32_t(hex(s[++i]))) & 0xFFFF, ++digits;
        if (digits) out += tLYNChar(v);
        else out += u'x';
        break;
      }
      default:
        // Octal takes up to three digits in all, so "\101" gives 65 ('A'), "\0" gives a NUL unit
        // and "\777" gives 511.
        if (c >= u'0' && c <= u'7') {
          uint32_t v = uint32_t(c - u'0');
          for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= u'0' && s[i + 1] <= u'7'; ++k)
            v = v * 8 + uint32_t(s[++i] - u'0');
          out += tLYNChar(v);
        } else {
          out += c;
        }
    }
  }
}

// The copy is detached, so the caller receives the body together with a reference of its own.
tLYNVariantString *NewBody(const tLYNString &s) { return tLYNString(s).Detach(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// String bodies.

void tLYNVariantString_AddRef(tLYNVariantString *s) { s->AddRef(); }
void tLYNVariantString_Release(tLYNVariantString *s) { s->Release(); }
void tLYNVariantString_SetString(tLYNVariantString *s, const lyn_char *text, lyn_int len) {
  size_t n = 0;
  while (n < Count(len) && text[n]) ++n;  // at most len units, never past the terminator
  // Resets the length to zero first, so the append replaces the old text instead of extending it.
  s->FixLength(0);
  s->Append(text, n);
  s->Hint = 0;
}
void tLYNVariantString_SetString_2(tLYNVariantString *s, const lyn_nchar *text) {
  // The narrow text is converted to a wide string before the body is emptied, and then copied in.
  const tLYNString wide = Narrow(text);
  s->FixLength(0);
  s->Append(wide.c_str(), wide.Length());
  s->Hint = 0;
}
void tLYNVariantString_AllocBuffer(tLYNVariantString *s, lyn_uint len) {
  // Reserving room in a shared body would let the caller's writes show through every other holder,
  // so a shared body raises the engine's string error instead.
  if (s->IsShared()) RaiseVariantError(LYNMsg::LYNStringDeallocError.Text());
  s->Reserve(len);
}
void tLYNVariantString_ResetString(tLYNVariantString *s, const lyn_char *text) {
  // The length is measured up to the terminator, so this is SetString of the whole NUL-terminated
  // text.
  tLYNVariantString_SetString(s, text, static_cast<lyn_int>(Units(text)));
}
void tLYNVariantString_AppendBuffer(tLYNVariantString *s, lyn_uint len) {
  if (s->IsShared()) RaiseVariantError(LYNMsg::LYNStringDeallocError.Text());
  // Room for len more units after the current text; the caller writes there and then calls
  // FixLength.
  s->Reserve(static_cast<size_t>(s->Length) + len);
}
void tLYNVariantString_Append(tLYNVariantString *s, const lyn_char *text) {
  if (s->IsShared()) RaiseVariantError(LYNMsg::LYNStringDeallocError.Text());
  // Writing into a shared body would change other holders' text, so this raises instead of
  // appending.
  s->Append(text, Units(text));
}
void tLYNVariantString_Append_2(tLYNVariantString *s, const lyn_char *text, lyn_int len) {
  if (s->IsShared()) RaiseVariantError(LYNMsg::LYNStringDeallocError.Text());
  s->Append(text, Count(len));
}
tLYNVariantString *tLYNVariantString_FixLength(tLYNVariantString *s) {
  // Length is measured from the buffer up to its first NUL, which picks up what the caller wrote
  // after AllocBuffer or AppendBuffer; a buffer the caller filled without a NUL is not measured
  // here.
  s->FixLength(Units(s->Buffer()));
  s->Hint = 0;
  return s;
}
// Returns the address of the field, so the caller can read and store the hint in place.
lyn_uint32 *tLYNVariantString_GetHint(tLYNVariantString *s) { return &s->Hint; }
const lyn_char *tLYNVariantString_to_lyn_char_ptr(const tLYNVariantString *s) { return s->Text(); }
lyn_int tLYNVariantString_GetLength(const tLYNVariantString *s) { return s->Length; }
tTVInteger tLYNVariantString_ToInteger(const tLYNVariantString *s) {
  // The text is parsed as a number first and that number then converted, so "1.5" parses as a real
  // before being turned to an integer.
  return ::LYNStringToNumber(s->Text(), static_cast<size_t>(s->Length)).AsInteger();
}
tTVReal tLYNVariantString_ToReal(const tLYNVariantString *s) {
  return ::LYNStringToNumber(s->Text(), static_cast<size_t>(s->Length)).AsReal();
}
void tLYNVariantString_ToNumber(const tLYNVariantString *s, tLYNVariant *out) {
  *out = LYNStringToNumber(s->Text(), static_cast<size_t>(s->Length));
}
lyn_int tLYNVariantString_GetRefCount(const tLYNVariantString *s) { return s->RefCount; }

// ---------------------------------------------------------------------------------------------------
// Octet bodies.

tLYNVariantOctet *tLYNVariantOctet_ctor(const lyn_uint8 *data, lyn_uint len) { return LYNCreateOctet(data, len); }
// Both lengths zero give no body (null); otherwise one block of l1 + l2 bytes, summed in size_t so
// two large 32-bit lengths do not wrap. For example l1 = 3 and l2 = 2 give 5 bytes, with d2
// starting at offset 3.
tLYNVariantOctet *tLYNVariantOctet_ctor_2(const lyn_uint8 *d1, lyn_uint l1, const lyn_uint8 *d2, lyn_uint l2) {
  if (l1 == 0 && l2 == 0) return nullptr;
  tLYNVariantOctet *o = LYNAllocateOctet(size_t{l1} + l2);
  if (l1) std::memcpy(o->Data, d1, l1);
  if (l2) std::memcpy(o->Data + l1, d2, l2);
  return o;
}
tLYNVariantOctet *tLYNVariantOctet_ctor_3(const tLYNVariantOctet *a, const tLYNVariantOctet *b) {
  return LYNConcatOctets(a, b);
}
// Frees the block directly, without looking at its reference count.
void tLYNVariantOctet_dtor(tLYNVariantOctet *o) { std::free(o); }
void tLYNVariantOctet_AddRef(tLYNVariantOctet *o) { o->AddRef(); }
void tLYNVariantOctet_Release(tLYNVariantOctet *o) { o->Release(); }
lyn_uint tLYNVariantOctet_GetLength(const tLYNVariantOctet *o) { return o->Length; }
const lyn_uint8 *tLYNVariantOctet_GetData(const tLYNVariantOctet *o) { return o->Data; }

// ---------------------------------------------------------------------------------------------------
// Values.

void tLYNVariant_ChangeClosureObjThis(tLYNVariant *v, iLYNDispatch2 *objthis) { v->ChangeClosureObjThis(objthis); }
// Each ctor builds a value with placement new into storage the caller provides, which must hold no
// live value, since nothing is destroyed first.
void tLYNVariant_ctor(tLYNVariant *v) { new (v) tLYNVariant(); }
void tLYNVariant_ctor_2(tLYNVariant *v, const tLYNVariant *o) { new (v) tLYNVariant(*o); }
void tLYNVariant_ctor_3(tLYNVariant *v, iLYNDispatch2 *object) { new (v) tLYNVariant(object); }
void tLYNVariant_ctor_4(tLYNVariant *v, iLYNDispatch2 *object, iLYNDispatch2 *objthis) {
  new (v) tLYNVariant(object, objthis);
}
void tLYNVariant_ctor_5(tLYNVariant *v, const lyn_char *s) { new (v) tLYNVariant(s); }
void tLYNVariant_ctor_6(tLYNVariant *v, const tLYNString *s) { new (v) tLYNVariant(*s); }
void tLYNVariant_ctor_7(tLYNVariant *v, const lyn_nchar *s) { new (v) tLYNVariant(Narrow(s)); }
void tLYNVariant_ctor_8(tLYNVariant *v, const lyn_uint8 *data, lyn_uint len) { new (v) tLYNVariant(data, len); }
void tLYNVariant_ctor_9(tLYNVariant *v, bool b) { new (v) tLYNVariant(b); }
void tLYNVariant_ctor_10(tLYNVariant *v, lyn_int32 i) { new (v) tLYNVariant(i); }
void tLYNVariant_ctor_11(tLYNVariant *v, lyn_int64 i) { new (v) tLYNVariant(i); }
void tLYNVariant_ctor_12(tLYNVariant *v, lyn_real r) { new (v) tLYNVariant(r); }
// Reads one packed value and leaves the cursor just past it.
void tLYNVariant_ctor_13(tLYNVariant *v, const lyn_uint8 **cursor) { new (v) tLYNVariant(ReadValue(cursor)); }
void tLYNVariant_dtor(tLYNVariant *v) { v->~tLYNVariant(); }
tLYNVariantType tLYNVariant_Type(tLYNVariant *v) { return v->Type(); }
void tLYNVariant_Clear(tLYNVariant *v) { v->Clear(); }
tLYNVariantClosure *tLYNVariant_AsObjectClosure(tLYNVariant *v) {
  // AsObjectClosure is called only so that values that are not objects raise; its result is not
  // used.
  v->AsObjectClosure();  // raises for every other kind
  // The caller gets a reference of its own to the closure it is handed.
  v->RawClosure().AddRef();
  // The pointer leads into v's own storage, so it is good only while v keeps that object.
  return const_cast<tLYNVariantClosure *>(&v->RawClosure());
}
void tLYNVariant_ToObject(tLYNVariant *v) { v->AsObjectClosure(); }
iLYNDispatch2 *tLYNVariant_to_iLYNDispatch2_ptr(tLYNVariant *v) { return v->AsObject(); }
void tLYNVariant_ToString(tLYNVariant *v) {
  // A string is kept as it is, without a copy; anything else is replaced by its conversion to
  // text.
  if (!v->IsString()) *v = tLYNVariant(v->AsString());
}
lyn_uint32 *tLYNVariant_GetHint(tLYNVariant *v) {
  // Null when v is not a string or holds the empty text, whose body is null.
  return v->IsString() && v->RawString() ? &v->RawString()->Hint : nullptr;
}
void tLYNVariant_ToOctet(tLYNVariant *v) {
  if (v->IsOctet()) return;
  // The variant keeps its own reference, so the one returned by AsOctet is released once v holds
  // the octet.
  tLYNVariantOctet *o = v->AsOctet();
  *v = tLYNVariant(o);
  if (o) o->Release();
}
// Converts in place, replacing whatever kind v held with an integer.
void tLYNVariant_ToInteger(tLYNVariant *v) { v->SetIntegerValue(v->AsInteger()); }
void tLYNVariant_ToReal(tLYNVariant *v) { v->SetRealValue(v->AsReal()); }
// The assign thunks return v so the caller can chain them, as with C++ assignment.
tLYNVariant *tLYNVariant_assign(tLYNVariant *v, const tLYNVariant *o) { return &(*v = *o); }
void tLYNVariant_CopyRef(tLYNVariant *v, const tLYNVariant *o) { *v = *o; }
tLYNVariant *tLYNVariant_assign_2(tLYNVariant *v, iLYNDispatch2 *object) { return &(*v = tLYNVariant(object)); }
tLYNVariant *tLYNVariant_SetObject(tLYNVariant *v, iLYNDispatch2 *object) {
  v->SetObject(object);
  return v;
}
tLYNVariant *tLYNVariant_SetObject_2(tLYNVariant *v, iLYNDispatch2 *object, iLYNDispatch2 *objthis) {
  v->SetObject(object, objthis);
  return v;
}
tLYNVariant *tLYNVariant_assign_3(tLYNVariant *v, tLYNVariantClosure c) { return &(*v = tLYNVariant(c)); }
tLYNVariant *tLYNVariant_assign_4(tLYNVariant *v, tLYNVariantString *s) {
  return &(*v = tLYNVariant(tLYNString(s)));
}
tLYNVariant *tLYNVariant_assign_5(tLYNVariant *v, tLYNVariantOctet *o) { return &(*v = tLYNVariant(o)); }
tLYNVariant *tLYNVariant_assign_6(tLYNVariant *v, const tLYNString *s) { return &(*v = tLYNVariant(*s)); }
tLYNVariant *tLYNVariant_assign_7(tLYNVariant *v, const lyn_char *s) { return &(*v = tLYNVariant(s)); }
tLYNVariant *tLYNVariant_assign_8(tLYNVariant *v, const lyn_nchar *s) { return &(*v = tLYNVariant(Narrow(s))); }
tLYNVariant *tLYNVariant_assign_9(tLYNVariant *v, bool b) { return &(*v = tLYNVariant(b)); }
tLYNVariant *tLYNVariant_assign_10(tLYNVariant *v, lyn_int32 i) { return &(*v = tLYNVariant(i)); }
tLYNVariant *tLYNVariant_assign_11(tLYNVariant *v, const tTVInteger i) { return &(*v = tLYNVariant(i)); }
tLYNVariant *tLYNVariant_assign_12(tLYNVariant *v, lyn_real r) { return &(*v = tLYNVariant(r)); }
void tLYNVariant_logicalorequal(tLYNVariant *v, const tLYNVariant *o) { v->logicalorequal(*o); }
void tLYNVariant_logicalandequal(tLYNVariant *v, const tLYNVariant *o) { v->logicalandequal(*o); }
void tLYNVariant_or_assign(tLYNVariant *v, const tLYNVariant *o) { *v |= *o; }
void tLYNVariant_increment(tLYNVariant *v) { v->increment(); }
void tLYNVariant_decrement(tLYNVariant *v) { v->decrement(); }
void tLYNVariant_xor_assign(tLYNVariant *v, const tLYNVariant *o) { *v ^= *o; }
void tLYNVariant_and_assign(tLYNVariant *v, const tLYNVariant *o) { *v &= *o; }
void tLYNVariant_shr_assign(tLYNVariant *v, const tLYNVariant *o) { *v >>= *o; }
void tLYNVariant_rbitshiftequal(tLYNVariant *v, const tLYNVariant *o) { v->rbitshiftequal(*o); }
void tLYNVariant_shl_assign(tLYNVariant *v, const tLYNVariant *o) { *v <<= *o; }
void tLYNVariant_mod_assign(tLYNVariant *v, const tLYNVariant *o) { *v %= *o; }
void tLYNVariant_div_assign(tLYNVariant *v, const tLYNVariant *o) { *v /= *o; }
void tLYNVariant_idivequal(tLYNVariant *v, const tLYNVariant *o) { v->idivequal(*o); }
void tLYNVariant_mul_assign(tLYNVariant *v, const tLYNVariant *o) { *v *= *o; }
void tLYNVariant_logicalnot(tLYNVariant *v) { v->logicalnot(); }
void tLYNVariant_bitnot(tLYNVariant *v) { v->bitnot(); }
void tLYNVariant_tonumber(tLYNVariant *v) { v->tonumber(); }
void tLYNVariant_changesign(tLYNVariant *v) { v->changesign(); }
void tLYNVariant_sub_assign(tLYNVariant *v, const tLYNVariant *o) { *v -= *o; }
void tLYNVariant_add_assign(tLYNVariant *v, const tLYNVariant *o) { *v += *o; }
tLYNVariantType tLYNVariant_Type_2(const tLYNVariant *v) { return v->Type(); }
bool tLYNVariant_NormalCompare(const tLYNVariant *v, const tLYNVariant *o) { return v->NormalCompare(*o); }
bool tLYNVariant_DiscernCompare(const tLYNVariant *v, const tLYNVariant *o) { return v->DiscernCompare(*o); }
bool tLYNVariant_DiscernCompareStrictReal(const tLYNVariant *v, const tLYNVariant *o) {
  return v->DiscernCompareStrictReal(*o);
}
bool tLYNVariant_GreaterThan(const tLYNVariant *v, const tLYNVariant *o) { return v->GreaterThan(*o); }
bool tLYNVariant_LittlerThan(const tLYNVariant *v, const tLYNVariant *o) { return v->LittlerThan(*o); }
bool tLYNVariant_IsInstanceOf(const tLYNVariant *v, const lyn_char *classname) {
  // A value that is not an object matches only the engine's type name for its kind.
  if (!v->IsObject()) return View(classname) == std::u16string_view(v->TypeName());
  const tLYNVariantClosure &c = v->RawClosure();
  // An object is asked with its ObjThis as context, and only ResultTrue counts; a closure with a
  // null object is never an instance.
  return c.Object && c.Object->IsInstanceOf(0, nullptr, nullptr, classname, c.ObjThis) == ResultTrue;
}
iLYNDispatch2 *tLYNVariant_AsObject(const tLYNVariant *v) {
  // The caller owns the reference added here and must release it; the NoAddRef form below lends
  // the pointer instead.
  iLYNDispatch2 *o = v->AsObject();
  if (o) o->AddRef();
  return o;
}
iLYNDispatch2 *tLYNVariant_AsObjectNoAddRef(const tLYNVariant *v) { return v->AsObject(); }
iLYNDispatch2 *tLYNVariant_AsObjectThis(const tLYNVariant *v) {
  iLYNDispatch2 *o = v->AsObjectClosure().ObjThis;
  if (o) o->AddRef();
  return o;
}
iLYNDispatch2 *tLYNVariant_AsObjectThisNoAddRef(const tLYNVariant *v) { return v->AsObjectClosure().ObjThis; }
tLYNVariantClosure *tLYNVariant_AsObjectClosureNoAddRef(const tLYNVariant *v) {
  v->AsObjectClosure();
  return const_cast<tLYNVariantClosure *>(&v->RawClosure());
}
// Detach hands the caller a body with a reference of its own.
tLYNVariantString *tLYNVariant_AsString(const tLYNVariant *v) { return v->AsString().Detach(); }
tLYNVariantString *tLYNVariant_AsStringNoAddRef(const tLYNVariant *v) {
  // A void value gives null; anything other than void or text raises a conversion error rather
  // than converting.
  if (v->IsVoid()) return nullptr;
  if (!v->IsString()) RaiseConversionError(*v, u"string");
  return v->RawString();
}
const lyn_char *tLYNVariant_GetString(const tLYNVariant *v) {
  const tLYNVariantString *s = tLYNVariant_AsStringNoAddRef(v);
  // The pointer is into v's body, so it is good only while v keeps that text.
  return s ? s->Text() : nullptr;
}
tLYNVariantOctet *tLYNVariant_AsOctet(const tLYNVariant *v) { return v->AsOctet(); }
tLYNVariantOctet *tLYNVariant_AsOctetNoAddRef(const tLYNVariant *v) {
  // Same rule as the string form: void gives null, a non-octet raises, and no reference is added.
  if (v->IsVoid()) return nullptr;
  if (!v->IsOctet()) RaiseConversionError(*v, u"octet");
  return v->RawOctet();
}
tTVInteger tLYNVariant_AsInteger(const tLYNVariant *v) { return v->AsInteger(); }
void tLYNVariant_AsNumber(const tLYNVariant *v, tLYNVariant *out) { *out = v->AsNumber(); }
tTVInteger tLYNVariant_to_tTVInteger(const tLYNVariant *v) { return v->AsInteger(); }
bool tLYNVariant_to_bool(const tLYNVariant *v) { return static_cast<bool>(*v); }
// The 64-bit integer is narrowed to lyn_int.
lyn_int tLYNVariant_to_lyn_int(const tLYNVariant *v) { return static_cast<lyn_int>(v->AsInteger()); }
tTVReal tLYNVariant_AsReal(const tLYNVariant *v) { return v->AsReal(); }
tTVReal tLYNVariant_to_tTVReal(const tLYNVariant *v) { return v->AsReal(); }

namespace {
// Binary operators: the operator's assignment form on a copy of the left value.
template <class Op>
void Binary(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result, Op op) {
  // Works on a copy, so neither operand changes.
  tLYNVariant r(*v);
  op(r, *o);
  // The result is constructed into the caller's raw storage only after the operation succeeded, so
  // when the operator raises, result is left unconstructed.
  new (result) tLYNVariant(std::move(r));
}
template <class Op>
void Unary(const tLYNVariant *v, tLYNVariant *result, Op op) {
  tLYNVariant r(*v);
  op(r);
  new (result) tLYNVariant(std::move(r));
}
void Truth(tLYNVariant *result, bool b) { new (result) tLYNVariant(b); }
}  // namespace

void tLYNVariant_logical_or(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r.logicalorequal(x); });
}
void tLYNVariant_logical_and(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r.logicalandequal(x); });
}
void tLYNVariant_bit_or(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r |= x; });
}
void tLYNVariant_bit_xor(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r ^= x; });
}
void tLYNVariant_bit_and(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r &= x; });
}
void tLYNVariant_ne(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  // Equality and inequality both come from NormalCompare, so they always answer opposite ways.
  Truth(result, !v->NormalCompare(*o));
}
void tLYNVariant_eq(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Truth(result, v->NormalCompare(*o));
}
void tLYNVariant_lt(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Truth(result, v->LittlerThan(*o));
}
void tLYNVariant_gt(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Truth(result, v->GreaterThan(*o));
}
void tLYNVariant_le(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  // <= is the negation of >, and >= of <, so for a pair for which the engine answers neither < nor
  // >, both <= and >= are true.
  Truth(result, !v->GreaterThan(*o));
}
void tLYNVariant_ge(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Truth(result, !v->LittlerThan(*o));
}
void tLYNVariant_shr(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r >>= x; });
}
void tLYNVariant_rbitshift(const tLYNVariant *v, lyn_int count, tLYNVariant *result) {
  // The plain count is wrapped in an integer value, because the shift operator takes a value.
  const tLYNVariant n(count);
  Binary(v, &n, result, [](tLYNVariant &r, const tLYNVariant &x) { r.rbitshiftequal(x); });
}
void tLYNVariant_shl(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r <<= x; });
}
void tLYNVariant_mod(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r %= x; });
}
void tLYNVariant_div(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r /= x; });
}
void tLYNVariant_idiv(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r.idivequal(x); });
}
void tLYNVariant_mul(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r *= x; });
}
void tLYNVariant_not(const tLYNVariant *v, tLYNVariant *result) {
  Unary(v, result, [](tLYNVariant &r) { r.logicalnot(); });
}
void tLYNVariant_bit_not(const tLYNVariant *v, tLYNVariant *result) {
  Unary(v, result, [](tLYNVariant &r) { r.bitnot(); });
}
void tLYNVariant_sub(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r -= x; });
}
void tLYNVariant_plus(const tLYNVariant *v, tLYNVariant *result) {
  // Unary plus is the engine's conversion to a number.
  Unary(v, result, [](tLYNVariant &r) { r.tonumber(); });
}
void tLYNVariant_neg(const tLYNVariant *v, tLYNVariant *result) {
  Unary(v, result, [](tLYNVariant &r) { r.changesign(); });
}
void tLYNVariant_add(const tLYNVariant *v, const tLYNVariant *o, tLYNVariant *result) {
  Binary(v, o, result, [](tLYNVariant &r, const tLYNVariant &x) { r += x; });
}
void *tLYNVariant_new(size_t size) { return ::operator new(size); }
void tLYNVariant_delete(void *p) { ::operator delete(p); }
void *tLYNVariant_new_array(size_t size) { return ::operator new[](size); }
void tLYNVariant_delete_array(void *p) { ::operator delete[](p); }
// Placement form: the storage is supplied by the caller and handed back unchanged.
void *tLYNVariant_new_2(size_t, void *place) { return place; }

// ---------------------------------------------------------------------------------------------------
// Strings.

void tLYNString_ctor(tLYNString *s) { new (s) tLYNString(); }
void tLYNString_ctor_2(tLYNString *s, const tLYNString *o) { new (s) tLYNString(*o); }
void tLYNString_ctor_3(tLYNString *s, tLYNVariantString *body) { new (s) tLYNString(body); }
void tLYNString_ctor_4(tLYNString *s, const lyn_char *text) { new (s) tLYNString(text); }
void tLYNString_ctor_5(tLYNString *s, const lyn_nchar *text) { new (s) tLYNString(Narrow(text)); }
void tLYNString_ctor_6(tLYNString *s, const tLYNStringBufferLength len) {
  // A text of len units, all zero, for the caller to fill (then FixLen when it ends earlier).
  new (s) tLYNString();
  // A length of zero or less leaves the empty text, which is the null handle.
  if (len.Length <= 0) return;
  tLYNVariantString *body = Writable(*s);
  tLYNChar *buf = body->Reserve(Count(len.Length));
  // Clears len units and the unit after them, so the buffer is NUL-terminated and FixLen can later
  // shorten it to where the caller stopped writing.
  std::memset(buf, 0, (Count(len.Length) + 1) * sizeof(tLYNChar));
  body->FixLength(Count(len.Length));
}
// A NUL character gives the empty text instead of a one-unit text holding NUL.
void tLYNString_ctor_7(tLYNString *s, lyn_char c) { new (s) tLYNString(&c, c ? 1 : 0); }
void tLYNString_ctor_8(tLYNString *s, const tLYNVariant *v) { new (s) tLYNString(v->AsString()); }
void tLYNString_ctor_9(tLYNString *s, const tLYNString *o, int len) {
  // A prefix of at most len units: for "hello", len 3 gives "hel", len 10 gives "hello" and a
  // negative len gives the empty text.
  new (s) tLYNString(o->c_str(), Count(len) < o->Length() ? Count(len) : o->Length());
}
void tLYNString_ctor_10(tLYNString *s, const lyn_char *text, int len) {
  size_t n = 0;
  while (n < Count(len) && text[n]) ++n;
  new (s) tLYNString(text, n);
}
void tLYNString_ctor_11(tLYNString *s, lyn_int number) { new (s) tLYNString(tLYNString::FromInteger(number)); }
void tLYNString_dtor(tLYNString *s) { s->~tLYNString(); }
tLYNString *tLYNString_assign(tLYNString *s, const tLYNString *o) { return &(*s = *o); }
tLYNString *tLYNString_assign_2(tLYNString *s, const lyn_char *text) { return &(*s = tLYNString(text)); }
tLYNString *tLYNString_assign_3(tLYNString *s, const lyn_nchar *text) { return &(*s = Narrow(text)); }
void tLYNString_add_assign(tLYNString *s, const tLYNString *o) { *s += *o; }
void tLYNString_add_assign_2(tLYNString *s, const tLYNVariantString *body) {
  const std::u16string_view t = BodyView(body);
  // A null body appends nothing.
  s->Append(t.data(), t.size());
}
void tLYNString_add_assign_3(tLYNString *s, const lyn_char *text) { s->Append(text, Units(text)); }
// A NUL character appends nothing, so a text never gets a NUL unit this way.
void tLYNString_add_assign_4(tLYNString *s, lyn_char c) { s->Append(&c, c ? 1 : 0); }
void tLYNString_Clear(tLYNString *s) { *s = tLYNString(); }
lyn_char *tLYNString_AllocBuffer(tLYNString *s, lyn_uint len) {
  // The buffer is made unshared before it is handed out, so the caller's writes reach only s; the
  // length stays unchanged until FixLen.
  tLYNVariantString *body = Writable(*s);
  tLYNChar *buf = body->Reserve(len);
  return buf;
}
lyn_char *tLYNString_AppendBuffer(tLYNString *s, lyn_uint len) {
  tLYNVariantString *body = Writable(*s);
  tLYNChar *buf = body->Reserve(static_cast<size_t>(body->Length) + len);
  // Points just past the current text, where appended units go; FixLen afterwards measures up to
  // the first NUL.
  return buf + body->Length;
}
void tLYNString_FixLen(tLYNString *s) {
  if (!s->Body()) return;
  tLYNVariantString *body = Writable(*s);
  // The length is taken up to the first NUL in the (now unshared) buffer.
  body->FixLength(Units(body->Buffer()));
  if (body->Length == 0) *s = tLYNString();  // the empty text is the null handle
}
void tLYNString_Replace(tLYNString *s, const tLYNString *find, const tLYNString *replacement, bool all) {
  *s = s->Replace(find->View(), replacement->View(), all);
}
// ASCII letters only change case; other characters are kept.
void tLYNString_ToLowerCase(tLYNString *s) { *s = s->ToLowerAscii(); }
void tLYNString_ToUppserCase(tLYNString *s) { *s = s->ToUpperAscii(); }
lyn_uint32 *tLYNString_GetHint(tLYNString *s) { return s->Body() ? &s->Body()->Hint : nullptr; }
lyn_char *tLYNString_Independ(tLYNString *s) {
  if (!s->Body()) return nullptr;
  // Copies a shared body first, so the pointer can be written without touching other holders; the
  // empty text gives null.
  return Writable(*s)->Buffer();
}
const lyn_char *tLYNString_c_str(const tLYNString *s) { return s->c_str(); }
tLYNVariantString *tLYNString_AsVariantStringNoAddRef(const tLYNString *s) { return s->Body(); }
lyn_int64 tLYNString_AsInteger(const tLYNString *s) { return ::LYNStringToNumber(s->c_str(), s->Length()).AsInteger(); }
bool tLYNString_eq(const tLYNString *s, const tLYNString *o) { return *s == *o; }
bool tLYNString_ne(const tLYNString *s, const tLYNString *o) { return !(*s == *o); }
lyn_int tLYNString_CompareIC(const tLYNString *s, const tLYNString *o) {
  return CompareIgnoringCase(s->View(), o->View());
}
bool tLYNString_eq_2(const tLYNString *s, const lyn_char *text) { return *s == text; }
bool tLYNString_ne_2(const tLYNString *s, const lyn_char *text) { return !(*s == text); }
lyn_int tLYNString_CompareIC_2(const tLYNString *s, const lyn_char *text) {
  return CompareIgnoringCase(s->View(), View(text));
}
// Orders by raw UTF-16 unit values, so for example 'Z' (0x5A) sorts before 'a' (0x61).
bool tLYNString_lt(const tLYNString *s, const tLYNString *o) { return s->View() < o->View(); }
bool tLYNString_gt(const tLYNString *s, const tLYNString *o) { return s->View() > o->View(); }
void tLYNString_add(const tLYNString *s, const tLYNString *o, tLYNString *result) { new (result) tLYNString(*s + *o); }
void tLYNString_add_2(const tLYNString *s, const lyn_char *text, tLYNString *result) {
  new (result) tLYNString(*s + tLYNString(text));
}
void tLYNString_add_3(const tLYNString *s, lyn_char c, tLYNString *result) {
  new (result) tLYNString(*s);
  result->Append(&c, c ? 1 : 0);
}
// Indexes up to Length read c_str, where index Length is the terminator; larger indexes give 0.
lyn_char tLYNString_at(const tLYNString *s, lyn_uint i) { return i <= s->Length() ? s->c_str()[i] : 0; }
void tLYNString_AsLowerCase(const tLYNString *s, tLYNString *out) { *out = s->ToLowerAscii(); }
void tLYNString_AsUpperCase(const tLYNString *s, tLYNString *out) { *out = s->ToUpperAscii(); }
void tLYNString_EscapeC(const tLYNString *s, tLYNString *out) { *out = s->Escape(); }
void tLYNString_UnescapeC(const tLYNString *s, tLYNString *out) {
  std::u16string text;
  Unescape(s->View(), text);
  *out = tLYNString(text);
}
bool tLYNString_StartsWith(const tLYNString *s, const lyn_char *text) { return s->View().starts_with(View(text)); }
bool tLYNString_StartsWith_2(const tLYNString *s, const tLYNString *o) { return s->View().starts_with(o->View()); }
// Converts the whole text to count its bytes, without the terminator.
lyn_int tLYNString_GetNarrowStrLen(const tLYNString *s) { return static_cast<lyn_int>(s->ToNarrow().size()); }
void tLYNString_ToNarrowStr(const tLYNString *s, lyn_nchar *dest, lyn_int size) {
  // At most size - 1 bytes and the terminator, never part of a character.
  if (size <= 0) return;
  // n is at most size - 1, so dest[n] stays in the buffer. With a UTF-8 process code page and size
  // 4, "ab€" writes "ab", because the three bytes of € do not fit in the one byte left, and
  // dest[2] becomes the terminator.
  const size_t n = LYNWideToNarrowBounded(s->View(), dest, static_cast<size_t>(size) - 1);
  dest[n] = 0;
}
bool tLYNString_IsEmpty(const tLYNString *s) { return s->IsEmpty() || s->Length() == 0; }
lyn_int tLYNString_GetLen(const tLYNString *s) { return static_cast<lyn_int>(s->Length()); }
lyn_int tLYNString_length(const tLYNString *s) { return static_cast<lyn_int>(s->Length()); }
// The empty text gives 0.
lyn_char tLYNString_GetLastChar(const tLYNString *s) { return s->Length() ? (*s)[s->Length() - 1] : 0; }
void *tLYNString_new(size_t size) { return ::operator new(size); }
void tLYNString_delete(void *p) { ::operator delete(p); }
void *tLYNString_new_array(size_t size) { return ::operator new[](size); }
void tLYNString_delete_array(void *p) { ::operator delete[](p); }
void *tLYNString_new_2(size_t, void *place) { return place; }

// ---------------------------------------------------------------------------------------------------
// Engine functions.

lyn_int LYN_atoi(const lyn_char *s) {
  // Optional blanks and sign, then decimal digits (wrapping like the C function's usual result).
  if (!s) return 0;
  while (*s == u' ' || *s == u'\t') ++s;
  // Only one sign is taken; any character that is not a digit ends the number.
  const bool negative = *s == u'-';
  if (*s == u'-' || *s == u'+') ++s;
  uint32_t v = 0;
  // There is no overflow check: the digits add up modulo 2^32, so "4294967297" gives 1.
  for (; *s >= u'0' && *s <= u'9'; ++s) v = v * 10 + uint32_t(*s - u'0');
  // A minus sign negates in unsigned arithmetic before the cast: "-12" builds 12, 0u - 12 is
  // 4294967284, and the cast gives -12.
  return static_cast<lyn_int>(negative ? 0u - v : v);
}
lyn_char *LYN_int_to_str(lyn_int value, lyn_char *buf) {
  // LYNIntegerToText returns how many units it wrote; the terminator goes right after them, so buf
  // needs room for the digits, the sign and one more unit.
  buf[LYNIntegerToText(value, buf)] = 0;
  return buf;
}
lyn_char *LYN_tTVInt_to_str(lyn_int64 value, lyn_char *buf) {
  buf[LYNIntegerToText(value, buf)] = 0;
  return buf;
}
lyn_int LYN_strnicmp(const lyn_char *a, const lyn_char *b, size_t n) {
  std::u16string_view x = View(a), y = View(b);
  // substr clamps n to each text's length, so only the first n units of each take part.
  return CompareIgnoringCase(x.substr(0, n), y.substr(0, n));
}
lyn_int LYN_stricmp(const lyn_char *a, const lyn_char *b) { return CompareIgnoringCase(View(a), View(b)); }
void LYN_strcpy_maxlen(lyn_char *dest, const lyn_char *src, size_t maxlen) {
  // At most maxlen units, then the terminator (dest holds maxlen + 1 units).
  size_t n = 0;
  for (; n < maxlen && src[n]; ++n) dest[n] = src[n];
  dest[n] = 0;
}
void LYN_strcpy(lyn_char *dest, const lyn_char *src) {
  // The terminator is copied as well.
  std::memcpy(dest, src, (Units(src) + 1) * sizeof(lyn_char));
}
size_t LYN_strlen(const lyn_char *s) { return Units(s); }
// The count is in units, and is multiplied by the unit size in size_t.
lyn_char *LYNVS_malloc(lyn_uint units) { return static_cast<lyn_char *>(std::malloc(size_t{units} * sizeof(lyn_char))); }
lyn_char *LYNVS_realloc(lyn_char *block, lyn_uint units) {
  return static_cast<lyn_char *>(std::realloc(block, size_t{units} * sizeof(lyn_char)));
}
void LYNVS_free(lyn_char *block) { std::free(block); }
tLYNVariantString *LYNAllocVariantString(const lyn_char *begin, const lyn_char *end) {
  // An end at or before begin gives the empty text.
  return LYNCreateStringBody(begin, end > begin ? static_cast<size_t>(end - begin) : 0);
}
tLYNVariantString *LYNAllocVariantString_2(const lyn_char *s, lyn_int len) { return LYNCreateStringBody(s, Count(len)); }
tLYNVariantString *LYNAllocVariantString_3(const lyn_char *s) { return LYNCreateStringBody(s); }
tLYNVariantString *LYNAllocVariantString_4(const lyn_nchar *s) { return Narrow(s).Detach(); }
tLYNVariantString *LYNAllocVariantString_5(const lyn_uint8 **cursor) { return ReadText(cursor).Detach(); }
tLYNVariantString *LYNAllocVariantStringBuffer(lyn_uint len) {
  // An unshared body with room for len units and no text yet (fill it, then FixLength).
  tLYNVariantString *body = LYNAllocateStringBody();
  try {
    // If reserving throws, the new body is freed before the exception goes on, since the caller
    // never receives it.
    body->Reserve(len);
  } catch (...) {
    LYNFreeStringBody(body);
    throw;
  }
  return body;
}
tLYNVariantString *LYNAppendVariantString(tLYNVariantString *s, const lyn_char *text) {
  // Takes over the caller's reference to s and answers the body holding the joined text.
  tLYNString joined = tLYNString::Adopt(s);
  joined.Append(text, Units(text));
  // Detach hands the reference over to the caller again, whether the body was extended in place or
  // replaced.
  return joined.Detach();
}
tLYNVariantString *LYNAppendVariantString_2(tLYNVariantString *s, const tLYNVariantString *other) {
  tLYNString joined = tLYNString::Adopt(s);
  const std::u16string_view t = BodyView(other);
  // A null other appends nothing.
  joined.Append(t.data(), t.size());
  return joined.Detach();
}
tLYNVariantString *LYNFormatString(const lyn_char *format, lyn_uint numparams, tLYNVariant **params) {
  // The parameter count is passed on as a 32-bit signed count.
  return ::LYNFormatString(View(format), static_cast<int32_t>(numparams), params).Detach();
}
const lyn_char *LYNVariantTypeToTypeString(tLYNVariantType type) { return ::LYNVariantTypeToTypeString(type); }
void LYNVariantToReadableString(const tLYNVariant *v, lyn_int maxlen, tLYNString *result) {
  new (result) tLYNString(::LYNVariantToReadableString(*v, Count(maxlen)));
}
void LYNVariantToExpressionString(const tLYNVariant *v, tLYNString *result) {
  new (result) tLYNString(::LYNVariantToExpressionString(*v));
}
void *LYNAlignedAlloc(lyn_uint size, lyn_uint alignment) {
  // Alignments below the pointer size, or not a power of two, fail.
  if (alignment < sizeof(void *) || (alignment & (alignment - 1))) return nullptr;
  void *p = nullptr;
  // A size of 0 is raised to 1, so a successful call always returns a real block that can be
  // freed.
  return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}
void LYNAlignedDealloc(void *p) { std::free(p); }
lyn_uint32 LYNGetFPClass(lyn_real r) {
  const tLYNFPInfo info = ::LYNGetFPClass(r);
  // The class goes in the low bits, and bit 8 (0x100) is set for a negative value.
  return static_cast<lyn_uint32>(info.Class) | (info.Negative ? 0x100u : 0u);
}
void operator_add(const lyn_char *text, const tLYNString *s, tLYNString *result) {
  new (result) tLYNString(tLYNString(text) + *s);
}
void LYNInt32ToHex(lyn_uint32 value, int digits, tLYNString *result) {
  // Upper-case hexadecimal, at least `digits` digits (at most 8).
  static const char kHex[] = "0123456789ABCDEF";
  tLYNChar buf[8];
  int n = 0;
  // Digits are written from the end of the buffer; do-while yields at least one digit, so a value
  // of 0 gives "0".
  do {
    buf[7 - n++] = static_cast<tLYNChar>(kHex[value & 0xF]);
    value >>= 4;
  } while (value && n < 8);
  while (n < digits && n < 8) buf[7 - n++] = u'0';
  // The n digits end at the last slot of buf, so they start at buf + 8 - n.
  new (result) tLYNString(buf + 8 - n, static_cast<size_t>(n));
}
lyn_int32 LYNRegisterNativeClass(const lyn_char *name) { return ::LYNRegisterNativeClass(name); }
lyn_int32 LYNFindNativeClassID(const lyn_char *name) { return ::LYNFindNativeClassID(name); }
const lyn_char *LYNFindNativeClassName(lyn_int32 id) { return ::LYNFindNativeClassName(id); }
tLYNNativeClassMethod *LYNCreateNativeClassMethod(tLYNNativeClassMethodCallback callback) {
  return ::LYNCreateNativeClassMethod(callback);
}
tLYNNativeClassMethod *LYNCreateNativeClassConstructor(tLYNNativeClassMethodCallback callback) {
  return ::LYNCreateNativeClassConstructor(callback);
}
tLYNNativeClassProperty *LYNCreateNativeClassProperty(tLYNNativeClassPropertyGetCallback get,
                                                      tLYNNativeClassPropertySetCallback set) {
  return ::LYNCreateNativeClassProperty(get, set);
}
void LYNNativeClassRegisterNCM(tLYNNativeClass *cls, const lyn_char *name, iLYNDispatch2 *dsp,
                               const lyn_char *classname, tLYNNativeInstanceType type, lyn_uint32 flags) {
  ::LYNNativeClassRegisterNCM(cls, name, dsp, classname, type, flags);
}
void LYNNativeClassSetClassID(tLYNNativeClass *cls, lyn_int32 id) { ::LYNNativeClassSetClassID(cls, id); }
tLYNNativeClassForPlugin *LYNCreateNativeClassForPlugin(const ttstr *name, tLYNCreateNativeInstance create) {
  // The name is passed by pointer across the C boundary and read as a reference on the engine
  // side.
  return ::LYNCreateNativeClassForPlugin(*name, create);
}
void LYNThrowNullAccess() { ::LYNThrowNullAccess(); }
void LYNThrowDivideByZero() { ::LYNThrowDivideByZero(); }
tLYNVariantOctet *LYNAllocVariantOctet(const lyn_uint8 *data, lyn_uint len) { return LYNCreateOctet(data, len); }
tLYNVariantOctet *LYNAllocVariantOctet_2(const lyn_uint8 *d1, lyn_uint l1, const lyn_uint8 *d2, lyn_uint l2) {
  return tLYNVariantOctet_ctor_2(d1, l1, d2, l2);
}
tLYNVariantOctet *LYNAllocVariantOctet_3(const tLYNVariantOctet *a, const tLYNVariantOctet *b) {
  return LYNConcatOctets(a, b);
}
tLYNVariantOctet *LYNAllocVariantOctet_4(const lyn_uint8 **cursor) { return ReadOctet(cursor); }
// Frees the block directly, without looking at its reference count.
void LYNDeallocVariantOctet(tLYNVariantOctet *o) { std::free(o); }
// The string results are turned into bodies, each carrying a reference owned by the caller.
tLYNVariantString *LYNOctetToListString(const tLYNVariantOctet *o) { return NewBody(::LYNOctetToListString(o)); }
tLYNVariantString *LYNObjectToString(const tLYNVariantClosure *c) { return NewBody(::LYNObjectToString(*c)); }
tLYNVariantString *LYNIntegerToString(lyn_int64 v) { return NewBody(::LYNIntegerToString(v)); }
tLYNVariantString *LYNRealToString(lyn_real v) { return NewBody(::LYNRealToString(v)); }
tLYNVariantString *LYNRealToHexString(lyn_real v) { return NewBody(::LYNRealToHexString(v)); }
// A null pointer is read as the empty text.
tTVInteger LYNStringToInteger(const lyn_char *s) { return ::LYNStringToNumber(s ? s : u"", Units(s)).AsInteger(); }
tTVReal LYNStringToReal(const lyn_char *s) { return ::LYNStringToNumber(s ? s : u"", Units(s)).AsReal(); }
iLYNDispatch2 *LYNCreateArrayObject(iLYNDispatch2 **classout) { return ::LYNCreateArrayObject(classout); }
lyn_int LYNGetArrayElementCount(iLYNDispatch2 *array) { return ::LYNGetArrayElementCount(array); }
lyn_int LYNCopyArrayElementTo(iLYNDispatch2 *array, tLYNVariant *dest, lyn_uint start, lyn_int count) {
  return ::LYNCopyArrayElementTo(array, dest, start, count);
}
iLYNDispatch2 *LYNCreateDictionaryObject(iLYNDispatch2 **classout) { return ::LYNCreateDictionaryObject(classout); }
// The message is constructed into the caller's raw storage.
void LYNGetMessageMapMessage(const lyn_char *key, ttstr *result) { new (result) ttstr(::LYNGetMessageMapMessage(key)); }
void LYNMapGlobalStringMap(const ttstr *s, ttstr *result) { new (result) ttstr(::LYNMapGlobalStringMap(*s)); }
void LYNDoVariantOperation(lyn_int op, tLYNVariant *target, const tLYNVariant *param) {
  ::LYNDoVariantOperation(static_cast<uint32_t>(op), *target, param);
}
void LYNDoRehash() { ::LYNDoRehash(); }
iLYNDispatch2 *LYNCreateCustomObject() { return ::LYNCreateCustomObject(); }

}  // namespace LYNExportThunk
