// tLYNInterCodeContext: construction, the kind names and nested members.
#include "vm/code_context.h"

#include <algorithm>
#include <cstdio>

#include "engine/errors.h"
#include "engine/global_string_map.h"

const tLYNChar *LYNContextTypeName(int kind) {
  switch (kind) {
    case ctTopLevel: return u"top level script";
    case ctFunction: return u"function";
    case ctExprFunction: return u"function expression";
    case ctProperty: return u"property";
    case ctPropertySetter: return u"property setter";
    case ctPropertyGetter: return u"property getter";
    case ctClass: return u"class";
    case ctSuperClassGetter: return u"super class getter proxy";
    default: return u"unknown";
  }
}

namespace {

// Functions and properties hold few members, classes more, the other kinds none of their own.
int HashBitsForKind(int kind) {
  switch (kind) {
    case ctFunction:
    case ctExprFunction:
    case ctProperty:
      return 1;
    case ctClass:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

tLYNInterCodeContext::tLYNInterCodeContext(const tLYNString &name, tLYNScriptBlock *block, int kind)
    : tLYNCustomObject(HashBitsForKind(kind)), Name_(name), Block_(block), Kind_(kind) {
  SetCallFinalize(false);  // a context object never runs a script "finalize" member of its own
  ReservedSlotCount = kind == ctProperty ? 0 : 2;
  if (Block_) {
    if (kind != ctTopLevel) BlockRef_ = tLYNRef<tLYNScriptBlock>(Block_);
    Block_->AddContext(this);
  }
}

tLYNInterCodeContext::~tLYNInterCodeContext() {
  // Finalisation normally released these already; whatever is left goes now.
  PropSetter.Clear();
  PropGetter.Clear();
  SuperClassGetter.Clear();
  if (Block_) {
    Block_->RemoveContext(this);
    Block_ = nullptr;
    BlockRef_.Clear();
  }
}

void tLYNInterCodeContext::SetNestedMember(const tLYNString &name, const tLYNVariant &function) {
  // Straight into the member table: a class's own member lookup rules do not apply here.
  const tLYNString shared = LYNMapGlobalStringMap(name);
  constexpr uint32_t flags = MemberEnsure | IgnoreProperty;
  const tLYNError er = shared.Body()
                           ? tLYNCustomObject::PropertySetByString(flags, shared.Body(), &function, this)
                           : tLYNCustomObject::PropertySet(flags, name.c_str(), nullptr, &function, this);
  RaiseFromResultCode(er, name.c_str());
}
