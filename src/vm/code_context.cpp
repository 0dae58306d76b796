// tLYNInterCodeContext: construction, the kind names, nested members and the position texts.
#include "vm/code_context.h"

#include <algorithm>
#include <cstdint>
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

// ---------------------------------------------------------------------------------------------------------------
// Positions

int64_t tLYNInterCodeContext::CodePosToSrcPos(int32_t codepos) const {
  auto it = std::upper_bound(SourcePositions.begin(), SourcePositions.end(), codepos,
                             [](int32_t pos, const tSourcePos &e) { return pos < e.CodePos; });
  if (it == SourcePositions.begin()) return 0;
  return (it - 1)->SourcePos;
}

namespace {

tLYNString AddressText(const void *p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return tLYNString::FromUtf8(buf);
}

// "name(line)" of a source position, "anonymous@0x...(line)" for a block without name.
tLYNString LineDescription(const tLYNScriptBlock *block, int64_t srcpos) {
  tLYNString s;
  if (block && !block->GetName().IsEmpty())
    s = block->GetName();
  else
    s = u"anonymous@" + AddressText(block);
  const int64_t line = block ? block->SrcPosToReportLine(srcpos) : 0;
  s += u"(";
  s += tLYNString::FromInteger(line + 1);
  s += u")";
  return s;
}

}  // namespace

tLYNString tLYNInterCodeContext::GetPositionDescriptionString(int32_t codepos) const {
  tLYNString s = LineDescription(GetBlock(), CodePosToSrcPos(codepos));
  s += u"[(";
  s += LYNContextTypeName(GetContextType());
  s += u")";
  const tLYNString *name = &GetName();
  const int kind = GetContextType();
  if ((kind == ctPropertySetter || kind == ctPropertyGetter) && GetParent()) name = &GetParent()->GetName();
  if (!name->IsEmpty()) {
    s += u" ";
    s += *name;
  }
  s += u"]";
  return s;
}
