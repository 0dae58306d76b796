// A sample plug-in written against include/lyn2plugin.h. Linked from a script with
// Plugins.link("sample_plugin.so"), it adds:
//   class SampleCounter   new SampleCounter(start = 0); increment(by = 1) answers the new count;
//                         the read-only property value
//   object Sample         reverse(text), sum(array), toDictionary([key, value, ...]), log(text),
//                         fail(text) (raises "Sample failure: " + text), query(), version()
// and removes both names again in "V2Unlink". Everything it does goes through the exported table.
#include <lyn2plugin.h>

#include <vector>

namespace {

// Set once by V2Link and read only by Query, which uses it to look up exports by their text names.
iPXCFunctionExporter *TheExporter = nullptr;

// The function pointers below are null until V2Link's binder fills them, so no helper or callback
// in this file may run before V2Link has bound them; if binding fails, nothing is published and no
// callback can be reached.
LYNExport::tLYNVariant_ctor::Type VariantInit;
LYNExport::tLYNVariant_ctor_4::Type VariantFromObject;
LYNExport::tLYNVariant_ctor_5::Type VariantFromText;
LYNExport::tLYNVariant_ctor_6::Type VariantFromString;
LYNExport::tLYNVariant_ctor_11::Type VariantFromInteger;
LYNExport::tLYNVariant_dtor::Type VariantDestroy;
LYNExport::tLYNVariant_assign::Type VariantAssign;
LYNExport::tLYNVariant_add_assign::Type VariantAddAssign;
LYNExport::tLYNVariant_AsInteger::Type VariantAsInteger;
LYNExport::tLYNString_ctor_4::Type StringFromText;
LYNExport::tLYNString_ctor_6::Type StringOfLength;
LYNExport::tLYNString_ctor_8::Type StringFromVariant;
LYNExport::tLYNString_dtor::Type StringDestroy;
LYNExport::tLYNString_c_str::Type StringText;
LYNExport::tLYNString_length::Type StringLength;
LYNExport::tLYNString_Independ::Type StringBuffer;
LYNExport::tLYNString_add_2::Type StringConcatText;
LYNExport::LYNGetArrayElementCount::Type ArrayCount;
LYNExport::LYNCopyArrayElementTo::Type ArrayCopy;
LYNExport::LYNCreateDictionaryObject::Type CreateDictionary;
LYNExport::LYNCreateCustomObject::Type CreateObject;
LYNExport::LYNCreateNativeClassForPlugin::Type CreateClass;
LYNExport::LYNCreateNativeClassMethod::Type CreateMethod;
LYNExport::LYNCreateNativeClassConstructor::Type CreateConstructor;
LYNExport::LYNCreateNativeClassProperty::Type CreateProperty;
LYNExport::LYNNativeClassRegisterNCM::Type RegisterMember;
LYNExport::LYNFindNativeClassID::Type FindClassID;
LYNExport::LYN_int_to_str::Type IntToText;
LYNExport::PXCGetScriptDispatch::Type GetGlobal;
LYNExport::PXCAddLog::Type AddLog;
LYNExport::PXCThrowExceptionMessage_2::Type ThrowMessage;
LYNExport::PXCGetLYNVersion::Type GetVersion;
LYNExport::PXCGetCPUType::Type GetCPUType;

// Values and strings held for the length of a scope (released while a failure unwinds, too).
class Value {
 public:
  // A Value starts as the engine's initialized variant and is destroyed with it; callers that want
  // another kind destroy that variant first and construct the new one in the same storage, so the
  // destructor releases exactly the final value once.
  Value() { VariantInit(&V_); }
  ~Value() { VariantDestroy(&V_); }
  // Copying is deleted because two owners of the same tLYNVariant would destroy it twice.
  Value(const Value &) = delete;
  Value &operator=(const Value &) = delete;
  tLYNVariant *get() { return &V_; }

 private:
  tLYNVariant V_;
};

class Text {
 public:
  // Three ways to make the string: converted from a variant, built from a lyn_char text, or given
  // a length to be filled through StringBuffer afterwards.
  explicit Text(const tLYNVariant *v) { StringFromVariant(&S_, v); }
  explicit Text(const lyn_char *s) { StringFromText(&S_, s); }
  explicit Text(tLYNStringBufferLength n) { StringOfLength(&S_, n); }
  Text() = delete;
  ~Text() { StringDestroy(&S_); }
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  tLYNString *get() { return &S_; }
  const lyn_char *c_str() const { return StringText(&S_); }
  lyn_int length() const { return StringLength(&S_); }

 private:
  tLYNString S_;
};

// Answers a value into the call's result (which may be absent).
void Answer(tLYNVariant *result, tLYNVariant *value) {
  // Callers may pass no result when the script ignores the answer; the local value is still
  // released by its own Value or Text.
  if (result) VariantAssign(result, value);
}
void AnswerText(tLYNVariant *result, const lyn_char *text) {
  Value v;
  // The void variant from the Value constructor is destroyed before VariantFromText re-initializes
  // the same storage; skipping this would construct over a live variant.
  VariantDestroy(v.get());
  VariantFromText(v.get(), text);
  Answer(result, v.get());
}

// ---------------------------------------------------------------------------------------------------
// class SampleCounter

int32_t CounterClassID = -1;

// One native part per SampleCounter object, created by the factory lambda in Publish and deleted
// by DestroyInstance. A missing or void first argument starts Count at 0, so new SampleCounter()
// counts from 0 and new SampleCounter(5) from 5.
class CounterPart final : public iLYNNativeInstance {
 public:
  tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) override {
    Count = numparams > 0 && param[0]->Type != vtVoid ? VariantAsInteger(param[0]) : 0;
    return ResultOk;
  }
  void InvalidateInstance() override {}
  void DestroyInstance() override { delete this; }
  int64_t Count = 0;
};

// Asks the object for its part under CounterClassID; this gives null when objthis is null or the
// access returns a negative error, and CounterClassID is -1 until Publish looks it up.
CounterPart *PartOf(iLYNDispatch2 *objthis) {
  iLYNNativeInstance *part = nullptr;
  if (!objthis || objthis->NativeInstanceAccess(NativeInstanceGet, CounterClassID, &part) < 0) return nullptr;
  return static_cast<CounterPart *>(part);
}

// The constructor re-runs InitInstance on the object's existing part with the script's arguments;
// an object without the part answers ErrorNativeClassCrash.
tLYNError CounterConstruct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  CounterPart *part = PartOf(objthis);
  return part ? part->InitInstance(numparams, param, objthis) : ErrorNativeClassCrash;
}

tLYNError CounterIncrement(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  CounterPart *part = PartOf(objthis);
  if (!part) return ErrorNativeClassCrash;
  // With no argument the count grows by 1; with an argument by its integer value, so a counter at
  // 5 given increment(3) holds and answers 8.
  part->Count += numparams > 0 ? VariantAsInteger(param[0]) : 1;
  Value v;
  VariantDestroy(v.get());
  VariantFromInteger(v.get(), part->Count);
  Answer(result, v.get());
  return ResultOk;
}

// Getter of the value property: answers Count without changing it, through the same
// destroy-then-construct pattern as CounterIncrement.
tLYNError CounterValue(tLYNVariant *result, iLYNDispatch2 *objthis) {
  CounterPart *part = PartOf(objthis);
  if (!part) return ErrorNativeClassCrash;
  Value v;
  VariantDestroy(v.get());
  VariantFromInteger(v.get(), part->Count);
  Answer(result, v.get());
  return ResultOk;
}

// ---------------------------------------------------------------------------------------------------
// object Sample

tLYNError Reverse(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) {
  // Reverses the text one lyn_char at a time into a new string of the same length, so "abc"
  // answers "cba" and an empty text answers an empty string.
  if (numparams < 1) return ErrorBadParameterCount;
  Text source(param[0]);
  const lyn_int n = source.length();
  // Wrapping n in tLYNStringBufferLength selects the length constructor; the buffer returned by
  // StringBuffer is then written at every index 0..n-1.
  Text reversed(tLYNStringBufferLength{n});
  lyn_char *out = StringBuffer(reversed.get());
  for (lyn_int i = 0; i < n; ++i) out[i] = source.c_str()[n - 1 - i];
  Value v;
  VariantDestroy(v.get());
  VariantFromString(v.get(), reversed.get());
  Answer(result, v.get());
  return ResultOk;
}

tLYNError Sum(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) {
  if (numparams < 1) return ErrorBadParameterCount;
  // A non-object argument becomes a null array, which ArrayCount is left to refuse.
  iLYNDispatch2 *array = param[0]->Type == vtObject ? param[0]->Payload.Closure.Object : nullptr;
  const lyn_int count = ArrayCount(array);  // raises for anything but an Array
  // The vector is sized once and never grows, so its non-copyable Values stay in place, and any
  // already copied are destroyed if a later copy raises.
  std::vector<Value> items(static_cast<size_t>(count));
  for (lyn_int i = 0; i < count; ++i) ArrayCopy(array, items[static_cast<size_t>(i)].get(), static_cast<lyn_uint>(i), 1);
  Value total;
  VariantDestroy(total.get());
  VariantFromInteger(total.get(), 0);
  // The total starts as integer 0 and each item is added in order with the engine's own addition,
  // so [1, 2, 3] answers 6 and an empty array answers 0.
  for (Value &item : items) VariantAddAssign(total.get(), item.get());
  Answer(result, total.get());
  return ResultOk;
}

// Reads the array as key, value pairs; the loop stops while i + 1 < count, so an odd last element
// is dropped: ["a", 1, "b", 2, "c"] gives a and b only. Each key is converted to text before it is
// set.
tLYNError ToDictionary(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) {
  if (numparams < 1) return ErrorBadParameterCount;
  iLYNDispatch2 *array = param[0]->Type == vtObject ? param[0]->Payload.Closure.Object : nullptr;
  const lyn_int count = ArrayCount(array);
  Value dictionary;
  VariantDestroy(dictionary.get());
  iLYNDispatch2 *object = CreateDictionary(nullptr);
  VariantFromObject(dictionary.get(), object, object);
  object->Release();  // the value holds it now
  for (lyn_int i = 0; i + 1 < count; i += 2) {
    Value key, item;
    ArrayCopy(array, key.get(), static_cast<lyn_uint>(i), 1);
    ArrayCopy(array, item.get(), static_cast<lyn_uint>(i + 1), 1);
    Text name(key.get());
    const tLYNError e = object->PropertySet(MemberEnsure, name.c_str(), nullptr, item.get(), object);
    // On a failed set the error is returned and the dictionary is released by its Value without
    // being answered.
    if (e < 0) return e;
  }
  Answer(result, dictionary.get());
  return ResultOk;
}

tLYNError Log(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) {
  if (numparams < 1) return ErrorBadParameterCount;
  Text line(param[0]);
  // The argument is converted to text first, so any value can be logged.
  AddLog(line.get());
  return ResultOk;
}

tLYNError Fail(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) {
  if (numparams < 1) return ErrorBadParameterCount;
  // The message template's %1 is filled from this converted text.
  Text reason(param[0]);
  ThrowMessage(u"Sample failure: %1", reason.get());  // raises; `reason` is released while unwinding
  return ResultOk;
}

// One query of a known and an unknown text: "<LYN_atoi("42")> <second address> <overall answer>".
tLYNError Query(tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *) {
  // found[1] starts non-null, so the answer shows " null " only if the exporter cleared that slot;
  // the parsed number is -1 when the first lookup gives nothing, and the last word is the overall
  // answer of the query.
  const char *texts[2] = {LYNExport::LYN_atoi::Text, "void ::PXCNoSuchFunction()"};
  void *found[2] = {nullptr, reinterpret_cast<void *>(&Query)};
  const bool all = TheExporter->QueryByNarrowNames(texts, found, 2);
  lyn_int parsed = found[0] ? reinterpret_cast<LYNExport::LYN_atoi::Type>(found[0])(u"42") : -1;
  lyn_char number[24];
  Text line(IntToText(parsed, number));
  // joined and full are plain tLYNStrings filled by StringConcatText rather than Text objects, so
  // each is destroyed by hand once it has been used.
  tLYNString joined;
  StringConcatText(line.get(), found[1] ? u" address " : u" null ", &joined);
  tLYNString full;
  StringConcatText(&joined, all ? u"true" : u"false", &full);
  StringDestroy(&joined);
  Value v;
  VariantDestroy(v.get());
  VariantFromString(v.get(), &full);
  StringDestroy(&full);
  Answer(result, v.get());
  return ResultOk;
}

// "major.minor.release"; also asks for the CPU type, which this host only reports as not implemented.
tLYNError Version(tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *) {
  // Each number is written and followed by a dot, then p[-1] overwrites the last dot with the
  // terminator: 2, 1 and 7 become "2.1.7".
  lyn_int major = 0, minor = 0, release = 0;
  GetVersion(&major, &minor, &release);
  GetCPUType();
  lyn_char text[72];
  lyn_char *p = text;
  for (lyn_int part : {major, minor, release}) {
    IntToText(part, p);
    while (*p) ++p;
    *p++ = u'.';
  }
  p[-1] = 0;
  AnswerText(result, text);
  return ResultOk;
}

// Sets `value` as member `name` of `target`.
bool SetMember(iLYNDispatch2 *target, const lyn_char *name, tLYNVariant *value) {
  // Success is any non-negative result of PropertySet.
  return target->PropertySet(MemberEnsure | IgnoreProperty, name, nullptr, value, target) >= 0;
}

// The method object is released after it is put into v, as with the dictionary in ToDictionary,
// and v is then set as the named member.
bool AddFunction(iLYNDispatch2 *target, const lyn_char *name, tLYNNativeClassMethodCallback callback) {
  tLYNNativeClassMethod *method = CreateMethod(callback);
  Value v;
  VariantDestroy(v.get());
  VariantFromObject(v.get(), method, nullptr);
  method->Release();
  return SetMember(target, name, v.get());
}

// The class ID is looked up right after the class is created and before any member is registered,
// since PartOf needs it; SampleCounter is set on the global object before the Sample object is
// built, so a failure later in the chain returns false with SampleCounter already set.
bool Publish(iLYNDispatch2 *global) {
  Text name(u"SampleCounter");
  tLYNNativeClassForPlugin *cls = CreateClass(name.get(), []() -> iLYNNativeInstance * { return new CounterPart(); });
  Value classvalue;
  VariantDestroy(classvalue.get());
  VariantFromObject(classvalue.get(), cls, nullptr);
  cls->Release();
  CounterClassID = FindClassID(u"SampleCounter");
  RegisterMember(cls, u"SampleCounter", CreateConstructor(&CounterConstruct), u"SampleCounter", nitMethod, 0);
  RegisterMember(cls, u"increment", CreateMethod(&CounterIncrement), u"SampleCounter", nitMethod, 0);
  RegisterMember(cls, u"value", CreateProperty(&CounterValue, nullptr), u"SampleCounter", nitProperty, 0);
  if (!SetMember(global, u"SampleCounter", classvalue.get())) return false;

  iLYNDispatch2 *sample = CreateObject();
  Value samplevalue;
  VariantDestroy(samplevalue.get());
  VariantFromObject(samplevalue.get(), sample, sample);
  sample->Release();
  // The && chain stops at the first failed step, and Sample is set on the global object only after
  // all seven functions were added.
  return AddFunction(sample, u"reverse", &Reverse) && AddFunction(sample, u"sum", &Sum) &&
         AddFunction(sample, u"toDictionary", &ToDictionary) && AddFunction(sample, u"log", &Log) &&
         AddFunction(sample, u"fail", &Fail) && AddFunction(sample, u"query", &Query) &&
         AddFunction(sample, u"version", &Version) && SetMember(global, u"Sample", samplevalue.get());
}

}  // namespace

// Answers 1 only when every wanted export binds, the global object is available and Publish
// succeeds; otherwise 0. The global object's reference is released after publishing either way.
LYN_PLUGIN_ENTRY int32_t V2Link(iPXCFunctionExporter *exporter) {
  TheExporter = exporter;
  const bool bound = tLYNExportBinder(exporter)
                         .Want<LYNExport::tLYNVariant_ctor>(VariantInit)
                         .Want<LYNExport::tLYNVariant_ctor_4>(VariantFromObject)
                         .Want<LYNExport::tLYNVariant_ctor_5>(VariantFromText)
                         .Want<LYNExport::tLYNVariant_ctor_6>(VariantFromString)
                         .Want<LYNExport::tLYNVariant_ctor_11>(VariantFromInteger)
                         .Want<LYNExport::tLYNVariant_dtor>(VariantDestroy)
                         .Want<LYNExport::tLYNVariant_assign>(VariantAssign)
                         .Want<LYNExport::tLYNVariant_add_assign>(VariantAddAssign)
                         .Want<LYNExport::tLYNVariant_AsInteger>(VariantAsInteger)
                         .Want<LYNExport::tLYNString_ctor_4>(StringFromText)
                         .Want<LYNExport::tLYNString_ctor_6>(StringOfLength)
                         .Want<LYNExport::tLYNString_ctor_8>(StringFromVariant)
                         .Want<LYNExport::tLYNString_dtor>(StringDestroy)
                         .Want<LYNExport::tLYNString_c_str>(StringText)
                         .Want<LYNExport::tLYNString_length>(StringLength)
                         .Want<LYNExport::tLYNString_Independ>(StringBuffer)
                         .Want<LYNExport::tLYNString_add_2>(StringConcatText)
                         .Want<LYNExport::LYNGetArrayElementCount>(ArrayCount)
                         .Want<LYNExport::LYNCopyArrayElementTo>(ArrayCopy)
                         .Want<LYNExport::LYNCreateDictionaryObject>(CreateDictionary)
                         .Want<LYNExport::LYNCreateCustomObject>(CreateObject)
                         .Want<LYNExport::LYNCreateNativeClassForPlugin>(CreateClass)
                         .Want<LYNExport::LYNCreateNativeClassMethod>(CreateMethod)
                         .Want<LYNExport::LYNCreateNativeClassConstructor>(CreateConstructor)
                         .Want<LYNExport::LYNCreateNativeClassProperty>(CreateProperty)
                         .Want<LYNExport::LYNNativeClassRegisterNCM>(RegisterMember)
                         .Want<LYNExport::LYNFindNativeClassID>(FindClassID)
                         .Want<LYNExport::LYN_int_to_str>(IntToText)
                         .Want<LYNExport::PXCGetScriptDispatch>(GetGlobal)
                         .Want<LYNExport::PXCAddLog>(AddLog)
                         .Want<LYNExport::PXCThrowExceptionMessage_2>(ThrowMessage)
                         .Want<LYNExport::PXCGetLYNVersion>(GetVersion)
                         .Want<LYNExport::PXCGetCPUType>(GetCPUType)
                         .Bind();
  if (!bound) return 0;
  iLYNDispatch2 *global = GetGlobal();
  if (!global) return 0;
  const bool published = Publish(global);
  global->Release();
  return published ? 1 : 0;
}

// Removes both names from the global object when it is available and answers 1 in every case,
// including when there is no global object.
LYN_PLUGIN_ENTRY int32_t V2Unlink() {
  iLYNDispatch2 *global = GetGlobal();
  if (global) {
    global->RemoveMember(0, u"Sample", nullptr, global);
    global->RemoveMember(0, u"SampleCounter", nullptr, global);
    global->Release();
  }
  return 1;
}
