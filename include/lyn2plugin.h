// lyn2plugin.h: the plug-in interface of the LYN2 engine, for plug-in authors (C++17 or later).
//
// A plug-in is a shared object that exports two entry points with C linkage:
//
//   LYN_PLUGIN_ENTRY int32_t V2Link(iPXCFunctionExporter *exporter);  // non-zero: accepted
//   LYN_PLUGIN_ENTRY int32_t V2Unlink();                              // non-zero: may be unloaded
//
// A script loads it with Plugins.link(storage name); the engine opens the storage's local file with
// dlopen (RTLD_NOW | RTLD_LOCAL) and calls "V2Link" with the function exporter, which stays valid until
// the process ends. The plug-in looks up, by exact signature text, the addresses of the engine and host
// functions it calls (tLYNExportBinder below does that in one step). Libraries are never unloaded, even
// after a successful "V2Unlink"; a plug-in must not count on its static data being reset.
//
// The plug-in links nothing of the engine: everything it calls comes from the exporter, and every type
// it shares with the engine is declared here with the engine's own layout.
//
// Binary interface (x86-64 and other 64-bit Linux targets, System V calling convention, the Itanium C++
// ABI of g++ and clang):
//
// - Every exported address is a plain function callable from C. The entry of a member function takes
//   the object as its first parameter (const for a const member); references are passed as pointers;
//   constructors construct into storage the caller provides (first parameter) and destructors destroy
//   there without freeing it; operators, conversions and static members follow the same rules
//   (static members have no object parameter). A result of class type (tLYNVariant, tLYNString/ttstr)
//   is constructed into caller storage passed as an extra last parameter; the caller destroys it later
//   with the type's destructor entry. Results that are references come back as pointers.
// - References: the value entries named ...NoAddRef answer what the value holds without adding a
//   reference; AsObject, AsObjectThis, AsObjectClosure (both closure members), AsString and AsOctet add
//   one that the caller releases. An object given to a value constructor or assignment gets a
//   reference of the value's own; "tLYNVariant::tLYNVariant(iLYNDispatch2 *)" leaves the context null.
// - Octet bodies are always made by the engine: the tLYNVariantOctet "constructors" answer a new body
//   with one reference (null for no bytes), and its destructor frees a body no one holds.
// - The names of each entry's C form and its function-pointer type come from lyn2plugin_exports.inc:
//   LYNExport::<name>::Type is the pointer type and LYNExport::<name>::Text the signature text.
// - Interfaces (iLYNDispatch2, iLYNNativeInstance, iPXCFunctionExporter) are C++ classes with virtual
//   functions only, in the slot order declared below and without a destructor slot; a C caller sees an
//   object whose first word points to a table of functions taking the object first.
// - Engine failures are C++ exceptions of the engine's own types. They pass through plug-in code on
//   their way back to the script (which sees an ordinary script error), so plug-in code must be built
//   with unwind information (the default for C++; -fexceptions for C), must not stop them with
//   catch (...) without rethrowing, and should hold resources in objects that release them while the
//   stack unwinds. The error entries (PXCThrowExceptionMessage, PXCThrowPluginUnboundFunctionError,
//   LYNThrowNullAccess ...) raise such failures on purpose.
// - Texts are UTF-16 (lyn_char is char16_t), zero-terminated; narrow texts are in the process code page.
// - The packed forms read by "tLYNVariant::tLYNVariant(const lyn_uint8 * *)" and the two
//   "(const lyn_uint8 * *)" allocators, each advancing the cursor past what it read: a text is a 32-bit
//   little-endian unit count followed by that many UTF-16LE units; an octet is a 32-bit byte count
//   followed by the bytes; a value is one kind byte (tLYNVariantType) followed by a text, an octet, or
//   the 8 little-endian bytes of an integer or a real (nothing for void; an object kind reads as void).
// - "lyn_uint32 ::LYNGetFPClass(lyn_real)" answers the class in the low byte (0 normal, 1 zero,
//   2 infinity, 3 NaN) and 0x100 for a negative sign.
// - Everything runs on the script thread; nothing here is thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#define LYN_PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------------------------
// Basic types.

using lyn_char = char16_t;
using lyn_nchar = char;
using lyn_int = int32_t;
using lyn_uint = uint32_t;
using lyn_int32 = int32_t;
using lyn_uint32 = uint32_t;
using lyn_int64 = int64_t;
using lyn_uint64 = uint64_t;
using lyn_uint8 = uint8_t;
using lyn_real = double;
using tTVInteger = int64_t;
using tTVReal = double;
using tLYNError = int32_t;

// Result codes of the object interface (negative: failure).
constexpr tLYNError ResultOk = 0;
constexpr tLYNError ResultTrue = 1;
constexpr tLYNError ResultFalse = 2;
constexpr tLYNError ErrorFail = -1;
constexpr tLYNError ErrorMemberNotFound = -1001;
constexpr tLYNError ErrorNotImplemented = -1002;
constexpr tLYNError ErrorInvalidParameter = -1003;
constexpr tLYNError ErrorBadParameterCount = -1004;
constexpr tLYNError ErrorInvalidType = -1005;
constexpr tLYNError ErrorInvalidObject = -1006;
constexpr tLYNError ErrorAccessDenied = -1007;
constexpr tLYNError ErrorNativeClassCrash = -1008;

// Call flags.
constexpr uint32_t MemberEnsure = 0x200;
constexpr uint32_t MemberMustExist = 0x400;
constexpr uint32_t IgnoreProperty = 0x800;
constexpr uint32_t HiddenMember = 0x1000;
constexpr uint32_t StaticMember = 0x10000;
constexpr uint32_t EnumNoValue = 0x100000;

// Commands of NativeInstanceAccess.
constexpr int32_t NativeInstanceRegister = 1;
constexpr int32_t NativeInstanceGet = 2;

enum tLYNVariantType : int32_t { vtVoid = 0, vtObject = 1, vtString = 2, vtOctet = 3, vtInteger = 4, vtReal = 5 };
enum tLYNNativeInstanceType : int32_t { nitMethod = 1, nitProperty = 2 };

class iLYNDispatch2;
class iLYNNativeInstance;

// ---------------------------------------------------------------------------------------------------
// Shared data layouts. Plug-ins read these fields; they change them only through the exported entries.

// A reference-counted UTF-16 string body. RefCount is the number of holders minus one.
struct tLYNVariantString {
  int32_t RefCount;
  lyn_char *HeapBuffer;  // null while the text is in Inline
  lyn_char Inline[22];
  int32_t Length;        // units, without the terminator
  int32_t HeapFlag;      // the engine's
  uint32_t Hint;         // member-name hash, 0 until computed
  const lyn_char *Text() const { return HeapBuffer ? HeapBuffer : Inline; }
};
static_assert(sizeof(tLYNVariantString) == 72 && offsetof(tLYNVariantString, Hint) == 68);

// A reference-counted immutable byte block; RefCount is the number of holders. No block exists for
// zero bytes (null is the empty octet).
struct tLYNVariantOctet {
  uint32_t Length;
  int32_t RefCount;
  uint8_t *Data;
};
static_assert(sizeof(tLYNVariantOctet) == 16);

// An object with the context object calls through it use; either may be null.
struct tLYNVariantClosure {
  iLYNDispatch2 *Object;
  iLYNDispatch2 *ObjThis;
};

// A script value: 16 bytes of payload (closure, string body, octet body, 64-bit integer or double),
// then the kind. A value holds one reference to what it points to: make, copy and destroy values
// only with the tLYNVariant entries.
struct tLYNVariant {
  union {
    tLYNVariantClosure Closure;
    tLYNVariantString *String;
    tLYNVariantOctet *Octet;
    int64_t Integer;
    double Real;
  } Payload;
  tLYNVariantType Type;
};
static_assert(sizeof(tLYNVariant) == 24 && offsetof(tLYNVariant, Type) == 16);

// A string handle: one reference to a body, or null for the empty string.
struct tLYNString {
  tLYNVariantString *Body;
};
using ttstr = tLYNString;
static_assert(sizeof(tLYNString) == sizeof(void *));

// The length argument of "tLYNString::tLYNString(const tLYNStringBufferLength)": a text of that many
// zero units to fill in place (AllocBuffer/Independ), then FixLen.
struct tLYNStringBufferLength {
  lyn_int Length;
};

// ---------------------------------------------------------------------------------------------------
// Interfaces.

// The object interface every script object implements, in slot order.
class iLYNDispatch2 {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual tLYNError FuncCall(uint32_t flag, const lyn_char *membername, uint32_t *hint, tLYNVariant *result,
                             int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams,
                                    tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError PropertyGet(uint32_t flag, const lyn_char *membername, uint32_t *hint, tLYNVariant *result,
                                iLYNDispatch2 *objthis) = 0;
  virtual tLYNError PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError PropertySet(uint32_t flag, const lyn_char *membername, uint32_t *hint, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) = 0;
  virtual tLYNError PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param,
                                       iLYNDispatch2 *objthis) = 0;
  virtual tLYNError MemberCount(int32_t *result, const lyn_char *membername, uint32_t *hint,
                                iLYNDispatch2 *objthis) = 0;
  virtual tLYNError MemberCountByIndex(int32_t *result, int32_t num, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                        iLYNDispatch2 *objthis) = 0;
  virtual tLYNError EnumerateMembers(uint32_t flag, tLYNVariantClosure *callback, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError RemoveMember(uint32_t flag, const lyn_char *membername, uint32_t *hint,
                                 iLYNDispatch2 *objthis) = 0;
  virtual tLYNError RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError Invalidate(uint32_t flag, const lyn_char *membername, uint32_t *hint, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError IsValid(uint32_t flag, const lyn_char *membername, uint32_t *hint, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError CreateInstance(uint32_t flag, const lyn_char *membername, uint32_t *hint, iLYNDispatch2 **result,
                                   int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                          tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError Reserved1() = 0;
  virtual tLYNError IsInstanceOf(uint32_t flag, const lyn_char *membername, uint32_t *hint,
                                 const lyn_char *classname, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError IsInstanceOfByIndex(uint32_t flag, int32_t num, const lyn_char *classname,
                                        iLYNDispatch2 *objthis) = 0;
  virtual tLYNError ApplyOperation(uint32_t flag, const lyn_char *membername, uint32_t *hint, tLYNVariant *result,
                                   const tLYNVariant *param, iLYNDispatch2 *objthis) = 0;
  virtual tLYNError ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result, const tLYNVariant *param,
                                          iLYNDispatch2 *objthis) = 0;
  virtual tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) = 0;
  virtual tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) = 0;
  virtual tLYNError Reserved2() = 0;
  virtual tLYNError Reserved3() = 0;

 protected:
  ~iLYNDispatch2() = default;
};

// The native part of an instance of a plug-in class (made by the class's creation function).
// InitInstance runs for `new` with the constructor's arguments, InvalidateInstance when the instance is
// finalised, DestroyInstance when it is destroyed (the part then deletes itself).
class iLYNNativeInstance {
 public:
  virtual tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual void InvalidateInstance() = 0;
  virtual void DestroyInstance() = 0;

 protected:
  ~iLYNNativeInstance() = default;
};

// The engine's objects the plug-in holds by pointer only (all are objects: they convert to iLYNDispatch2).
class tLYNNativeClass : public iLYNDispatch2 {};
class tLYNNativeClassForPlugin : public tLYNNativeClass {};
class tLYNNativeClassMethod : public iLYNDispatch2 {};
class tLYNNativeClassProperty : public iLYNDispatch2 {};

using tLYNNativeClassMethodCallback = tLYNError (*)(tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                                                    iLYNDispatch2 *objthis);
using tLYNNativeClassPropertyGetCallback = tLYNError (*)(tLYNVariant *result, iLYNDispatch2 *objthis);
using tLYNNativeClassPropertySetCallback = tLYNError (*)(const tLYNVariant *param, iLYNDispatch2 *objthis);
using tLYNCreateNativeInstance = iLYNNativeInstance *(*)();

// The function exporter given to "V2Link". Each query fills functions[i] with the address under the
// exact text names[i] (case and spaces included) or null, and answers true when every text was found.
class iPXCFunctionExporter {
 public:
  virtual bool QueryByWideNames(const lyn_char **names, void **functions, uint32_t count) = 0;
  virtual bool QueryByNarrowNames(const char **names, void **functions, uint32_t count) = 0;

 protected:
  ~iPXCFunctionExporter() = default;
};

// ---------------------------------------------------------------------------------------------------
// The exported entries: LYNExport::<name>::Type (the C-callable pointer type) and ::Text (the signature
// text to query), for every entry of the table.

namespace LYNExport {
#define LYN_EXPORT(name, text, result, params) \
  struct name {                                \
    using Type = result(*) params;             \
    static constexpr const char *Text = text;  \
  };
#include "lyn2plugin_exports.inc"
#undef LYN_EXPORT
}  // namespace LYNExport

// Looks the wanted entries up in one query:
//
//   LYNExport::LYN_atoi::Type Atoi;
//   LYNExport::PXCAddLog::Type AddLog;
//   LYN_PLUGIN_ENTRY int32_t V2Link(iPXCFunctionExporter *exporter) {
//     return tLYNExportBinder(exporter).Want<LYNExport::LYN_atoi>(Atoi).Want<LYNExport::PXCAddLog>(AddLog).Bind();
//   }
//
// Bind fills every slot (null for a text not found) and answers true when all were found. For the first
// one missing it calls the engine's unbound-function error, which raises the script error
// "Export Function <text> not found." out of "V2Link" (so Plugins.link fails with that error); when even
// that entry is missing it answers false.
class tLYNExportBinder {
 public:
  explicit tLYNExportBinder(iPXCFunctionExporter *exporter) : Exporter_(exporter) {}

  template <class Entry>
  tLYNExportBinder &Want(typename Entry::Type &slot) {
    Wanted_.push_back({Entry::Text, &slot, [](void *s, void *address) {
                         *static_cast<typename Entry::Type *>(s) = reinterpret_cast<typename Entry::Type>(address);
                       }});
    return *this;
  }

  bool Bind() {
    if (!Exporter_) return false;
    std::vector<const char *> texts;
    for (const Item &w : Wanted_) texts.push_back(w.Text);
    std::vector<void *> found(texts.size(), nullptr);
    const bool all = Exporter_->QueryByNarrowNames(texts.data(), found.data(), static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < Wanted_.size(); ++i) Wanted_[i].Assign(Wanted_[i].Slot, found[i]);
    if (all) return true;
    const char *thrower_text = LYNExport::PXCThrowPluginUnboundFunctionError::Text;
    void *thrower = nullptr;
    Exporter_->QueryByNarrowNames(&thrower_text, &thrower, 1);
    for (size_t i = 0; i < Wanted_.size(); ++i) {
      if (found[i] || !thrower) continue;
      reinterpret_cast<LYNExport::PXCThrowPluginUnboundFunctionError::Type>(thrower)(texts[i]);
    }
    return false;
  }

 private:
  struct Item {
    const char *Text;
    void *Slot;
    void (*Assign)(void *slot, void *address);
  };
  iPXCFunctionExporter *Exporter_;
  std::vector<Item> Wanted_;
};
