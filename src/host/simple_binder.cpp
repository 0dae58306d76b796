/*
 * Provides store objects that act as a bound function, property or constant, and BindUtil, which
 * walks a dotted path from a start object and then binds or removes named members in one chained
 * pass. Each store answers only when called without a member name. Each BindUtil call returns the
 * binder itself; a failed store sets Failed_ while the chain goes on, and a failed class step
 * clears the target so later steps are skipped. PublishClass makes the published class the new
 * target.
 */
#include "host/simple_binder.h"

#include "host/script_engine.h"

// ---------------------------------------------------------------------------------------------------
// Stores

tLYNError StoreUtil::IsInstanceOf(uint32_t, const tLYNChar *membername, uint32_t *, const tLYNChar *classname,
                                  iLYNDispatch2 *) {
  // A member name asks for a member of the store, which has none.
  if (membername) return ErrorMemberNotFound;
  if (!classname) return ResultFalse;
  const std::u16string_view name(classname);
  return name == u"Object" || isKind(name) ? ResultTrue : ResultFalse;
}

tLYNError FunctionStore::FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                  int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  return Callback_->call(result, numparams, param, objthis);
}

tLYNError PropertyStore::PropertyGet(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                     iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  // A property bound without a getter is write-only, so reading it is denied; a missing setter
  // likewise makes it read-only.
  if (!Getter_) return ErrorAccessDenied;
  return Getter_->get(result, objthis);
}

tLYNError PropertyStore::PropertySet(uint32_t, const tLYNChar *membername, uint32_t *, const tLYNVariant *param,
                                     iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  if (!Setter_) return ErrorAccessDenied;
  return Setter_->set(param, objthis);
}

tLYNError ConstantStore::PropertyGet(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                     iLYNDispatch2 *) {
  if (membername) return ErrorMemberNotFound;
  // Each read copies the stored value; a null result still succeeds.
  if (result) *result = Value_;
  return ResultOk;
}

tLYNError ConstantStore::PropertySet(uint32_t, const tLYNChar *membername, uint32_t *, const tLYNVariant *,
                                     iLYNDispatch2 *) {
  return membername ? ErrorMemberNotFound : ErrorAccessDenied;
}

// ---------------------------------------------------------------------------------------------------
// BindUtil

namespace {

// The hidden static member under which a class keeps its ClassStore.
constexpr const tLYNChar *ClassStoreMemberName = u"_*ClassStore*_";

tLYNError NoOperation(tLYNVariant *) { return ResultOk; }

}  // namespace

BindUtil::BindUtil(ScriptModule *owner, iLYNDispatch2 *start, const tLYNChar *path, bool link)
    : Link_(link), Owner_(owner) {
  // The engine comes from the owner when it is attached, else from the process engine, and may be
  // null.
  Engine_ = owner && owner->engine() ? owner->engine() : GetScriptEngine(false, false);
  if (start) {
    Target_ = tLYNVariant(start);
  } else if (Engine_) {
    // Target_ takes over the global object's reference, so it is released when Target_ changes.
    Target_ = tLYNVariant::Adopt(Engine_->GlobalObject(), nullptr);
  }
  std::u16string_view rest(path ? path : u"");
  // Segments are taken left to right: "a.b" looks up a in the start object, then b in that object;
  // an empty path leaves the start object as target.
  while (!rest.empty() && target()) {
    const size_t dot = rest.find(u'.');
    const tLYNString segment(rest.substr(0, dot));
    rest = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot + 1);
    iLYNDispatch2 *current = target();
    tLYNVariant value;
    if (LYNFailed(current->PropertyGet(0, segment.c_str(), nullptr, &value, current))) {
      Target_.Clear();  // the path does not exist: every bind of this pass is skipped
      break;
    }
    Target_ = tLYNVariant(value.AsObject());  // a value that is not an object raises the conversion error
  }
}

BindUtil &BindUtil::BindStore(const tLYNChar *name, iLYNDispatch2 *store, iLYNDispatch2 *context, uint32_t flags) {
  // The variant takes over the new store's reference, so after the set the target holds the store,
  // and a failed set lets it go at return.
  const tLYNVariant value = tLYNVariant::Adopt(store, context);
  iLYNDispatch2 *t = target();
  // A failure is recorded but the chain goes on with the next name.
  if (LYNFailed(t->PropertySet(flags, name, nullptr, &value, t))) Failed_ = true;
  return *this;
}

BindUtil &BindUtil::Unbind(const tLYNChar *name) {
  iLYNDispatch2 *t = target();
  if (LYNFailed(t->RemoveMember(0, name, nullptr, t))) Failed_ = true;
  return *this;
}

BindUtil &BindUtil::Function(const tLYNChar *name, std::unique_ptr<FunctionInterface> callback,
                             uint32_t extraflags) {
  if (!active()) return *this;
  // In an unlink pass the same chain removes each name instead; the callback is simply discarded.
  if (!Link_) return Unbind(name);
  // A callback on the module gets the module as context object; others get none.
  iLYNDispatch2 *context = callback->onModule() ? Owner_ : nullptr;
  auto *store = new FunctionStore(std::move(callback), extraflags);
  return BindStore(name, store, context, store->flags());
}

BindUtil &BindUtil::Property(const tLYNChar *name, std::unique_ptr<GetterInterface> getter,
                             std::unique_ptr<SetterInterface> setter) {
  if (!active()) return *this;
  if (!Link_) return Unbind(name);
  // One accessor on the module is enough to give the property the module as context.
  const bool onmodule = (getter && getter->onModule()) || (setter && setter->onModule());
  auto *store = new PropertyStore(std::move(getter), std::move(setter));
  return BindStore(name, store, onmodule ? Owner_ : nullptr, store->flags());
}

BindUtil &BindUtil::Constant(const tLYNChar *name, const tLYNVariant &value, uint32_t extraflags) {
  if (!active()) return *this;
  if (!Link_) return Unbind(name);
  auto *store = new ConstantStore(value, extraflags);
  return BindStore(name, store, nullptr, store->flags());
}

BindUtil &BindUtil::Value(const tLYNChar *name, const tLYNVariant &value, uint32_t flags) {
  if (!active()) return *this;
  if (!Link_) return Unbind(name);
  // The value itself becomes the member, with no store object and with the caller's flags.
  iLYNDispatch2 *t = target();
  if (LYNFailed(t->PropertySet(flags, name, nullptr, &value, t))) Failed_ = true;
  return *this;
}

BindUtil &BindUtil::Integer(const tLYNChar *name, int32_t value, uint32_t flags) {
  return Value(name, tLYNVariant(int64_t{value}), flags);
}

void BindUtil::ErrorLine(const tLYNChar *prefix, const tLYNChar *name) const {
  if (Engine_) Engine_->PrintErrorLine(tLYNString(prefix) + name);
}

tLYNRef<tLYNNativeClass> BindUtil::CreateClassObject(const tLYNChar *name, tLYNCreateNativeInstance create,
                                                     tLYNCreateInstanceObject instanceobject) {
  auto cls = tLYNRef<tLYNNativeClassForPlugin>::Adopt(LYNCreateNativeClassForPlugin(tLYNString(name), create));
  if (!cls) {
    ErrorLine(u"LYNCreateNativeClassForPlugin failed: ", name);
    Target_.Clear();
    Fail();
    return nullptr;
  }
  cls->SetInstanceObjectFactory(instanceobject);
  LYNNativeClassSetClassID(cls.Get(), LYNRegisterNativeClass(name));
  return cls;
}

bool BindUtil::AttachClassStore(const tLYNChar *name, tLYNNativeClass *cls, ClassStore *store,
                                std::unique_ptr<FunctionInterface> constructor) {
  // The store is hidden and static on the class, on top of its own flags.
  const uint32_t flags = store->flags() | HiddenMember | StaticMember;
  tLYNError er;
  {
    const tLYNVariant value = tLYNVariant::Adopt(store, nullptr);  // the class then holds the only reference
    er = cls->PropertySet(flags, ClassStoreMemberName, nullptr, &value, cls);
  }
  if (LYNFailed(er)) {
    ErrorLine(u"Class entry link failed: ", name);
    Target_.Clear();
    Fail();
    return false;
  }
  // finalize is bound to a function that does nothing, and the constructor is bound under the
  // class name.
  SetMethod(cls, u"finalize", std::make_unique<FunctionCallback<tLYNError (*)(tLYNVariant *)>>(&NoOperation));
  SetMethod(cls, name, std::move(constructor));
  return true;
}

void BindUtil::SetMethod(tLYNNativeClass *cls, const tLYNChar *name, std::unique_ptr<FunctionInterface> callback) {
  auto *store = new FunctionStore(std::move(callback));
  const tLYNVariant value = tLYNVariant::Adopt(store, nullptr);
  // Unlike the class steps, a failed method only sets Failed_ and leaves the target.
  if (LYNFailed(cls->PropertySet(store->flags(), name, nullptr, &value, cls))) Failed_ = true;
}

void BindUtil::PublishClass(const tLYNChar *name, tLYNRef<tLYNNativeClass> cls) {
  tLYNVariant value(cls.Get(), nullptr);
  cls.Clear();  // the target holds the class from now on
  iLYNDispatch2 *t = target();
  if (LYNFailed(t->PropertySet(DefaultFlags, name, nullptr, &value, t))) {
    Target_.Clear();
    Fail();
    return;
  }
  // The class becomes the target, so later calls in the chain bind into the class.
  Target_ = std::move(value);
}
