// The Dictionary class: the script language's string-keyed map. A dictionary's entries are the members of
// an ordinary object, so scripts use member syntax; the class adds copying (shallow and deep), clearing and
// saving of whole trees in the structured forms.
//
// Pieces:
//   tLYNDictionaryObject  the instance (dictionary_class.cpp): a tLYNCustomObject that answers three
//                         operations differently for a member it does not have: reading gives void,
//                         instantiating answers ErrorInvalidType, an operation creates the member (void)
//                         first, so `d[k] += 1` counts from nothing.
//   tLYNDictionaryNI      the native part: the owner (the instance it belongs to; null once the instance is
//                         finalised) and the structured-save callbacks.
//   the class             "Dictionary", registered in the global object by the engine. Its methods are
//                         static members: they stay on the class, so a dictionary's members are only its
//                         entries. Scripts call them on the class in the context of a dictionary:
//                         (Dictionary.assign incontextof d)(source).
//
// Native code makes dictionaries with LYNCreateDictionaryValue (or LYNCreateDictionaryObject) and fills
// them with PropertySet / PropertySetByString and MemberEnsure.
#pragma once
#include "builtins/struct_save.h"
#include "engine/native_class.h"

// The class id of "Dictionary" (registered on first use; the same id for every engine of the process).
int32_t LYNGetDictionaryClassID();

class tLYNDictionaryNI : public tLYNNativeInstance, public tLYNSaveStructuredDataCallback {
 public:
  tLYNDictionaryNI() = default;

  // The constructor: no argument, or one (an integer above 7 sizes the member table for that many
  // entries); two or more answer ErrorBadParameterCount.
  tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  // At finalisation of the owner: the part forgets it; methods then answer ErrorInvalidObject.
  void InvalidateInstance() override;

  // The instance this part belongs to (no reference held); null before construction and after finalisation.
  iLYNDispatch2 *GetOwner() const { return Owner_; }
  // Set once, when the part is given to its instance.
  void SetOwner(iLYNDispatch2 *owner) {
    if (!Owner_ && !Finalized_) Owner_ = owner;
  }

  void SaveStructuredData(tLYNStructStack &stack, tLYNStructTextOutput &out, std::u16string_view indent) override;
  void SaveStructuredDataBinary(tLYNStructStack &stack, tLYNStructBinaryOutput &out) override;

 private:
  iLYNDispatch2 *Owner_ = nullptr;
  bool Finalized_ = false;
};

// The Dictionary part of an object (its own or its super's); null when the object carries none or is null.
tLYNDictionaryNI *LYNGetDictionaryNI(iLYNDispatch2 *obj);

// A new, empty Dictionary (one reference) made from a process-wide Dictionary class object, so it needs
// no engine. Its value for scripts is tLYNVariant(obj, obj). When `classout` is given it receives that class
// object with an added reference. (Exported to plug-ins.)
iLYNDispatch2 *LYNCreateDictionaryObject(iLYNDispatch2 **classout = nullptr);
// A new Dictionary as an object value (the value holds the only reference); `entries` is the constructor's
// size argument (a table for that many entries when above 7).
tLYNVariant LYNCreateDictionaryValue(int64_t entries = 0);

// Removes every member of a dictionary (its objects are released once the table is empty).
void LYNClearDictionary(iLYNDispatch2 *dictionary);

// A new Dictionary class object with one reference (the engine stores it as the global "Dictionary").
iLYNDispatch2 *LYNCreateDictionaryClass();
