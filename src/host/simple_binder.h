// SimpleBinder: the kit host modules use to put native functions, properties, constants and classes into
// script objects, and to take them out again.
//
// A module binds everything in one chain, with the same code for link and unlink:
//
//   bool SystemModule::bindAll(iLYNDispatch2 *global, bool link) {
//     return BindUtil(this, global, u"System", link)
//         .Function(u"exit", &SystemModule::exit)          // tLYNError exit(tLYNVariant *r, tLYNVariant *code)
//         .Function(u"doCompact", &SystemModule::compact)  // void compact()
//         .Property(u"argc", &SystemModule::argc)          // int64_t argc()
//         .succeeded();
//   }
//
// The way a function is called is deduced from its C++ signature. Raw shapes get the engine's values
// as they are and answer a result code; every other signature is a typed shape whose arguments and
// result are converted (see "Function shapes" below). Member functions of a module type run on the
// module (the closure's context object); member functions of a bound class type run on the native
// object of the instance they are called on; free functions run with no object.
#pragma once
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/errors.h"
#include "engine/native_result.h"
#include "engine/native_class.h"
#include "host/script_module.h"

// ===================================================================================================
// Callback interfaces held by the stores.

class FunctionInterface {
 public:
  virtual ~FunctionInterface() = default;
  // (result (may be null), argument count, arguments, context object) -> code.
  virtual tLYNError call(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual int32_t required() const { return 0; }
  // True when the function runs on the module, which is then bound as its context object.
  virtual bool onModule() const { return false; }
};

class GetterInterface {
 public:
  virtual ~GetterInterface() = default;
  virtual tLYNError get(tLYNVariant *result, iLYNDispatch2 *objthis) = 0;
  virtual bool onModule() const { return false; }
};

class SetterInterface {
 public:
  virtual ~SetterInterface() = default;
  virtual tLYNError set(const tLYNVariant *value, iLYNDispatch2 *objthis) = 0;
  virtual bool onModule() const { return false; }
};

template <class T>
class ClassEntryCallback;
template <class T>
class InstanceWrapper;
class ClassStore;

namespace LYNBind {

// The arguments of one call.
struct Frame {
  tLYNVariant *Result;
  int32_t Count;
  tLYNVariant **Args;
  iLYNDispatch2 *This;

  // Argument i (i below the required count, which the callback has checked).
  tLYNVariant *Arg(int32_t i) const { return Args[i]; }
  // The arguments from position k on: their count (never below 0) and the array (null when none).
  int32_t RestCount(int32_t k) const { return Count > k ? Count - k : 0; }
  tLYNVariant **Rest(int32_t k) const { return Count > k ? Args + k : nullptr; }
};

// The per-type record of a bound class: its store while the class object lives, and its class id.
template <class T>
struct ClassRecord {
  static inline ClassStore *Store = nullptr;
  static inline int32_t ClassId = -1;
};

// The instance-object function of a bound type: T::MakeInstanceObject when T declares one (its instances
// then answer more than an ordinary object does), else null (ordinary instance objects).
template <class T>
constexpr tLYNCreateInstanceObject InstanceObjectFactory() {
  if constexpr (requires {
                  { T::MakeInstanceObject() } -> std::convertible_to<iLYNDispatch2 *>;
                })
    return &T::MakeInstanceObject;
  else
    return nullptr;
}

// The object a member function of T runs on, from the call's context object; null when the context
// is missing or is not a T (the caller answers ErrorNativeClassCrash).
template <class T>
T *ResolveThis(iLYNDispatch2 *objthis) {
  if (!objthis) return nullptr;
  if constexpr (std::is_base_of_v<ScriptModule, T>) {
    if (objthis->NativeInstanceAccess(NativeInstanceGet, LYNModuleIdentity, nullptr) != ResultOk) return nullptr;
    return dynamic_cast<T *>(objthis);
  } else {
    auto *wrapper =
        dynamic_cast<InstanceWrapper<T> *>(LYNGetNativeInstance<iLYNNativeInstance>(objthis, ClassRecord<T>::ClassId));
    return wrapper ? wrapper->get() : nullptr;
  }
}

// ---------------------------------------------------------------------------------------------------
// Function shapes.
//
// Raw shapes (each answers a result code; "a1".."a3" are the arguments by position, "count, args" the
// arguments after the fixed ones, the count never below 0 and args null when none remain):
//
//   parameters                                       required   run by
//   (result)                                         0          member
//   (result, a1)                                     1          member, plain
//   (result, a1, a2)                                 2          member, plain
//   (result, a1, a2, a3)                             3          member
//   (result, count, args)                            0          member, plain
//   (result, a1, count, args)                        1          member, plain
//   (result, a1, a2, count, args)                    2          member
//   (context, result)                                0          member
//   (context, result, a1)                            1          member
//   (context, result, a1, a2)                        2          member
//   (context, result, a1, count, args)               1          member
//   (result, count, args, context)                   0          plain (the native class method form)
//   (result, context)                                0          plain (the native class getter form)
//
// Every shape is accepted for both members and free functions. Any other signature is a typed shape:
// each parameter is converted from its argument (tLYNVariant, tLYNString (the argument must be a string
// value), int64_t, int32_t, double, bool; std::optional<X> for a trailing optional argument, empty when
// missing or void) and the return value (void, tLYNVariant, tLYNString, integers, double, bool) becomes
// the result; its required count is the number of non-optional parameters. Arguments are converted
// from the first to the last, so the first argument that does not convert is the one reported. A typed
// function that must answer a failure code returns tLYNResult<R> (engine/native_result.h): its value
// becomes the result, a tLYNFailure{code} is answered as the code.

using Res = tLYNVariant *;
using Arg = tLYNVariant *;
using Argc = int32_t;
using Argv = tLYNVariant **;
using Ctx = iLYNDispatch2 *;

template <int32_t N>
struct RawShape {
  static constexpr bool Raw = true;
  static constexpr int32_t Required = N;
};

template <class R, class... P>
struct Shape;  // the typed shape; defined below the raw ones

template <> struct Shape<tLYNError, Res> : RawShape<0> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result); }
};
template <> struct Shape<tLYNError, Res, Arg> : RawShape<1> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.Arg(0)); }
};
template <> struct Shape<tLYNError, Res, Arg, Arg> : RawShape<2> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.Arg(0), c.Arg(1)); }
};
template <> struct Shape<tLYNError, Res, Arg, Arg, Arg> : RawShape<3> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.Arg(0), c.Arg(1), c.Arg(2)); }
};
template <> struct Shape<tLYNError, Res, Argc, Argv> : RawShape<0> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.RestCount(0), c.Rest(0)); }
};
template <> struct Shape<tLYNError, Res, Arg, Argc, Argv> : RawShape<1> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.Arg(0), c.RestCount(1), c.Rest(1)); }
};
template <> struct Shape<tLYNError, Res, Arg, Arg, Argc, Argv> : RawShape<2> {
  static tLYNError Run(auto &&f, const Frame &c) {
    return f(c.Result, c.Arg(0), c.Arg(1), c.RestCount(2), c.Rest(2));
  }
};
template <> struct Shape<tLYNError, Ctx, Res> : RawShape<0> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.This, c.Result); }
};
template <> struct Shape<tLYNError, Ctx, Res, Arg> : RawShape<1> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.This, c.Result, c.Arg(0)); }
};
template <> struct Shape<tLYNError, Ctx, Res, Arg, Arg> : RawShape<2> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.This, c.Result, c.Arg(0), c.Arg(1)); }
};
template <> struct Shape<tLYNError, Ctx, Res, Arg, Argc, Argv> : RawShape<1> {
  static tLYNError Run(auto &&f, const Frame &c) {
    return f(c.This, c.Result, c.Arg(0), c.RestCount(1), c.Rest(1));
  }
};
template <> struct Shape<tLYNError, Res, Argc, Argv, Ctx> : RawShape<0> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.RestCount(0), c.Rest(0), c.This); }
};
template <> struct Shape<tLYNError, Res, Ctx> : RawShape<0> {
  static tLYNError Run(auto &&f, const Frame &c) { return f(c.Result, c.This); }
};

// Typed arguments.
template <class T>
struct ArgConv;  // no definition: the parameter type is not supported
template <>
struct ArgConv<tLYNVariant> {
  static const tLYNVariant &From(const tLYNVariant &v) { return v; }
};
template <>
struct ArgConv<tLYNString> {
  static tLYNString From(const tLYNVariant &v) {
    if (!v.IsString()) RaiseConversionError(v, u"string");
    return tLYNString(v.RawString());
  }
};
template <>
struct ArgConv<int64_t> {
  static int64_t From(const tLYNVariant &v) { return v.AsInteger(); }
};
template <>
struct ArgConv<int32_t> {
  static int32_t From(const tLYNVariant &v) { return static_cast<int32_t>(v.AsInteger()); }
};
template <>
struct ArgConv<double> {
  static double From(const tLYNVariant &v) { return v.AsReal(); }
};
template <>
struct ArgConv<bool> {
  static bool From(const tLYNVariant &v) { return static_cast<bool>(v); }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

inline const tLYNVariant &ArgOrVoid(const Frame &c, int32_t i) {
  static const tLYNVariant none;
  return i < c.Count && c.Args[i] ? *c.Args[i] : none;
}

template <class P>
decltype(auto) FetchArg(const Frame &c, int32_t i) {
  using T = std::remove_cvref_t<P>;
  if constexpr (IsOptional<T>::value) {
    const tLYNVariant &v = ArgOrVoid(c, i);
    return v.IsVoid() ? T() : T(ArgConv<typename T::value_type>::From(v));
  } else {
    return ArgConv<T>::From(ArgOrVoid(c, i));
  }
}

template <class... P>
constexpr int32_t CountRequired() {
  constexpr bool optional[] = {IsOptional<std::remove_cvref_t<P>>::value..., false};
  int32_t n = 0;
  while (n < static_cast<int32_t>(sizeof...(P)) && !optional[n]) ++n;
  for (int32_t i = n; i < static_cast<int32_t>(sizeof...(P)); ++i)
    if (!optional[i]) throw "optional parameters must come last";  // rejected at compile time
  return n;
}

// Stores what a typed function returned as the result of the call, and answers its code.
template <class R>
tLYNError Answer(const Frame &c, auto &&call) {
  if constexpr (std::is_void_v<R>) {
    call();
  } else if constexpr (tLYNIsResult<R>::value) {
    R answer = call();
    if (answer.Failed()) return answer.Code();
    if constexpr (!std::is_same_v<R, tLYNResult<void>>)
      if (c.Result) *c.Result = tLYNVariant(std::move(answer.Value()));
  } else {
    R value = call();
    if (c.Result) *c.Result = tLYNVariant(std::move(value));
  }
  return ResultOk;
}

template <class R, class... P>
struct Shape {
  static constexpr bool Raw = false;
  static constexpr int32_t Required = CountRequired<P...>();

  static tLYNError Run(auto &&f, const Frame &c) { return RunTyped(f, c, std::index_sequence_for<P...>{}); }

 private:
  template <size_t... I>
  static tLYNError RunTyped(auto &&f, const Frame &c, std::index_sequence<I...>) {
    // A braced list converts its elements in order (a call's arguments would not be).
    [[maybe_unused]] std::tuple<decltype(FetchArg<P>(c, 0))...> args{FetchArg<P>(c, static_cast<int32_t>(I))...};
    return Answer<R>(c, [&]() -> R { return f(std::get<I>(std::move(args))...); });
  }
};


// ---------------------------------------------------------------------------------------------------
// Signatures: the object a function runs on (void for free functions), its shape, and the call.

template <class F>
struct Signature;  // no definition: not a function pointer or member function pointer

template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Object = void;
  using ShapeT = Shape<R, P...>;
  static decltype(auto) Call(R (*fn)(P...), void *, auto &&...a) { return fn(std::forward<decltype(a)>(a)...); }
};
template <class T, class R, class... P>
struct Signature<R (T::*)(P...)> {
  using Object = T;
  using ShapeT = Shape<R, P...>;
  static decltype(auto) Call(R (T::*fn)(P...), T *obj, auto &&...a) {
    return (obj->*fn)(std::forward<decltype(a)>(a)...);
  }
};
template <class T, class R, class... P>
struct Signature<R (T::*)(P...) const> {
  using Object = T;
  using ShapeT = Shape<R, P...>;
  static decltype(auto) Call(R (T::*fn)(P...) const, const T *obj, auto &&...a) {
    return (obj->*fn)(std::forward<decltype(a)>(a)...);
  }
};

template <class F>
concept NativeFunction = std::is_pointer_v<F> || std::is_member_function_pointer_v<F>;
template <class F>
concept NativeFunctionOrNull = NativeFunction<F> || std::is_null_pointer_v<F>;

// A type whose member functions find their object themselves: T::FromContext(context, code) answers a T
// that tests false, with the code to answer, when the context object has no such object. That object is
// found before the arguments are counted, so a call on another object answers its code whatever the
// arguments (the native class methods' order).
template <class T>
concept FindsItself = requires(iLYNDispatch2 *objthis, tLYNError &er) {
  { T::FromContext(objthis, er) } -> std::same_as<T>;
};

// Runs a native function on a frame: the argument-count check, then the context check for members.
template <class F>
tLYNError Invoke(F fn, const Frame &c) {
  using Sig = Signature<F>;
  using ShapeT = typename Sig::ShapeT;
  if constexpr (FindsItself<typename Sig::Object>) {
    tLYNError er = ErrorNativeClassCrash;
    auto self = Sig::Object::FromContext(c.This, er);
    if (!self) return er;
    if (c.Count < ShapeT::Required) return ErrorBadParameterCount;
    return ShapeT::Run([&](auto &&...a) -> decltype(auto) { return Sig::Call(fn, &self, a...); }, c);
  } else if constexpr (std::is_void_v<typename Sig::Object>) {
    if (c.Count < ShapeT::Required) return ErrorBadParameterCount;
    return ShapeT::Run([&](auto &&...a) -> decltype(auto) { return Sig::Call(fn, nullptr, a...); }, c);
  } else {
    if (c.Count < ShapeT::Required) return ErrorBadParameterCount;
    auto *self = ResolveThis<typename Sig::Object>(c.This);
    if (!self) return ErrorNativeClassCrash;
    return ShapeT::Run([&](auto &&...a) -> decltype(auto) { return Sig::Call(fn, self, a...); }, c);
  }
}

// A native class method (tLYNNativeClassMethodCallback) that runs `F` with the binder's shapes and checks.
// The shapes and the function are inlined into it: the method is one call, as a hand-written one would be.
template <auto F>
[[gnu::flatten]] tLYNError NativeMethod(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  return Invoke(F, Frame{result, numparams, param, objthis});
}

template <class F>
constexpr bool RunsOnModule() {
  using Object = typename Signature<F>::Object;
  return !std::is_void_v<Object> && std::is_base_of_v<ScriptModule, Object>;
}

// Setter shapes: (value) and (value, context) raw, read-only value; or one typed parameter.
template <class R, class... P>
struct SetterShape {
  static_assert(sizeof...(P) == 1, "a typed setter takes exactly one parameter");
  static tLYNError Run(auto &&f, const tLYNVariant *value, iLYNDispatch2 *) {
    if (!value) return ErrorInvalidParameter;
    tLYNVariant *args[1] = {const_cast<tLYNVariant *>(value)};  // typed shapes only read their arguments
    const Frame c{nullptr, 1, args, nullptr};
    return Answer<R>(c, [&]() -> R { return f(FetchArg<P>(c, 0)...); });
  }
};
template <>
struct SetterShape<tLYNError, const tLYNVariant *> {
  static tLYNError Run(auto &&f, const tLYNVariant *value, iLYNDispatch2 *) { return f(value); }
};
template <>
struct SetterShape<tLYNError, const tLYNVariant *, Ctx> {
  static tLYNError Run(auto &&f, const tLYNVariant *value, iLYNDispatch2 *objthis) { return f(value, objthis); }
};

template <class F>
struct SetterSignature;
template <class R, class... P>
struct SetterSignature<R (*)(P...)> : Signature<R (*)(P...)> {
  using SetShape = SetterShape<R, P...>;
};
template <class T, class R, class... P>
struct SetterSignature<R (T::*)(P...)> : Signature<R (T::*)(P...)> {
  using SetShape = SetterShape<R, P...>;
};

}  // namespace LYNBind

// ===================================================================================================
// Callbacks made from native functions.

template <class F>
class FunctionCallback final : public FunctionInterface {
 public:
  explicit FunctionCallback(F fn) : Fn_(fn) {}
  tLYNError call(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override {
    return LYNBind::Invoke(Fn_, LYNBind::Frame{result, numparams, param, objthis});
  }
  int32_t required() const override { return LYNBind::Signature<F>::ShapeT::Required; }
  bool onModule() const override { return LYNBind::RunsOnModule<F>(); }

 private:
  F Fn_;
};

// A getter is a function of no required arguments: (result), (result, context) or a typed R f().
template <class F>
class GetterCallback final : public GetterInterface {
  static_assert(LYNBind::Signature<F>::ShapeT::Required == 0, "a getter takes no arguments");

 public:
  explicit GetterCallback(F fn) : Fn_(fn) {}
  tLYNError get(tLYNVariant *result, iLYNDispatch2 *objthis) override {
    return LYNBind::Invoke(Fn_, LYNBind::Frame{result, 0, nullptr, objthis});
  }
  bool onModule() const override { return LYNBind::RunsOnModule<F>(); }

 private:
  F Fn_;
};

template <class F>
class SetterCallback final : public SetterInterface {
  using Sig = LYNBind::SetterSignature<F>;

 public:
  explicit SetterCallback(F fn) : Fn_(fn) {}
  tLYNError set(const tLYNVariant *value, iLYNDispatch2 *objthis) override {
    if constexpr (std::is_void_v<typename Sig::Object>) {
      return Sig::SetShape::Run([&](auto &&...a) -> decltype(auto) { return Sig::Call(Fn_, nullptr, a...); },
                                value, objthis);
    } else {
      auto *self = LYNBind::ResolveThis<typename Sig::Object>(objthis);
      if (!self) return ErrorNativeClassCrash;
      return Sig::SetShape::Run([&](auto &&...a) -> decltype(auto) { return Sig::Call(Fn_, self, a...); }, value,
                                objthis);
    }
  }
  bool onModule() const override { return LYNBind::RunsOnModule<F>(); }

 private:
  F Fn_;
};

// ===================================================================================================
// Store objects: what a bound member holds.

// Base of the stores: the member-setting flags (MemberEnsure and IgnoreProperty) and IsInstanceOf,
// true for "Object" and for the store's kind names.
class StoreUtil : public tLYNDispatch {
 public:
  explicit StoreUtil(uint32_t flags = MemberEnsure | IgnoreProperty) : Flags_(flags) {}
  uint32_t flags() const { return Flags_; }

  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;

 protected:
  virtual bool isKind(std::u16string_view classname) const { return false; }

 private:
  uint32_t Flags_;
};

// A function: FuncCall on the store itself calls the callback with the call's context object.
class FunctionStore : public StoreUtil {
 public:
  explicit FunctionStore(std::unique_ptr<FunctionInterface> callback, uint32_t extraflags = 0)
      : StoreUtil(MemberEnsure | IgnoreProperty | extraflags), Callback_(std::move(callback)) {}
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;

 protected:
  bool isKind(std::u16string_view classname) const override { return classname == u"Function"; }

 private:
  std::unique_ptr<FunctionInterface> Callback_;
};

// A property with an optional getter and setter (a missing one answers ErrorAccessDenied).
class PropertyStore : public StoreUtil {
 public:
  PropertyStore(std::unique_ptr<GetterInterface> getter, std::unique_ptr<SetterInterface> setter)
      : Getter_(std::move(getter)), Setter_(std::move(setter)) {}
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;

 protected:
  bool isKind(std::u16string_view classname) const override { return classname == u"Property"; }

 private:
  std::unique_ptr<GetterInterface> Getter_;
  std::unique_ptr<SetterInterface> Setter_;
};

// A read-only value.
class ConstantStore : public StoreUtil {
 public:
  explicit ConstantStore(const tLYNVariant &value, uint32_t extraflags = 0)
      : StoreUtil(MemberEnsure | IgnoreProperty | extraflags), Value_(value) {}
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;

 protected:
  bool isKind(std::u16string_view classname) const override {
    return classname == u"Property" || classname == u"Constant";
  }

 private:
  tLYNVariant Value_;
};

// The hidden member of a bound class object that ties the class to its native type. While it exists,
// the class of that type cannot be created again.
class ClassStore : public StoreUtil {
 public:
  explicit ClassStore(int32_t classid) : ClassId_(classid) {}
  int32_t classId() const { return ClassId_; }

 private:
  int32_t ClassId_;
};

template <class T>
class ClassStoreFor final : public ClassStore {
 public:
  ClassStoreFor(int32_t classid, std::shared_ptr<ClassEntryCallback<T>> entry)
      : ClassStore(classid), Entry_(std::move(entry)) {
    LYNBind::ClassRecord<T>::Store = this;
    LYNBind::ClassRecord<T>::ClassId = classid;
  }
  ~ClassStoreFor() override {
    if (LYNBind::ClassRecord<T>::Store == this) LYNBind::ClassRecord<T>::Store = nullptr;
  }
  const std::shared_ptr<ClassEntryCallback<T>> &entry() const { return Entry_; }

 private:
  std::shared_ptr<ClassEntryCallback<T>> Entry_;
};

// ===================================================================================================
// Native classes.

// How instances of T are made and destroyed. The factory has the form (out instance) or (out instance,
// count, arguments); the required count is checked first (ErrorBadParameterCount).
template <class T>
class ClassEntryCallback {
 public:
  using Factory = tLYNError (*)(T **out);
  using VariadicFactory = tLYNError (*)(T **out, int32_t numparams, tLYNVariant **param);

  // `new T()` with no arguments required.
  ClassEntryCallback()
    requires std::is_default_constructible_v<T>
      : Factory_(&DefaultFactory) {}
  explicit ClassEntryCallback(Factory factory, int32_t required = 0) : Factory_(factory), Required_(required) {}
  explicit ClassEntryCallback(VariadicFactory factory, int32_t required = 0)
      : Variadic_(factory), Required_(required) {}
  virtual ~ClassEntryCallback() = default;
  ClassEntryCallback(const ClassEntryCallback &) = delete;
  ClassEntryCallback &operator=(const ClassEntryCallback &) = delete;

  tLYNError construct(T **out, int32_t numparams, tLYNVariant **param) {
    if (numparams < Required_) return ErrorBadParameterCount;
    return Variadic_ ? Variadic_(out, numparams, param) : Factory_(out);
  }
  virtual void destroy(T *instance) { delete instance; }
  // Receives the class object once it is built (before it is published).
  virtual void created(iLYNDispatch2 *classobj) {}
  int32_t required() const { return Required_; }

 private:
  static tLYNError DefaultFactory(T **out) {
    *out = new T();
    return ResultOk;
  }
  Factory Factory_ = nullptr;
  VariadicFactory Variadic_ = nullptr;
  int32_t Required_ = 0;
};

// The native part of every instance of a bound class: the native object of type T, or null until the
// constructor ran. Invalidating the instance destroys the native object.
template <class T>
class InstanceWrapper final : public tLYNNativeInstance {
 public:
  // The instance factory of the class (an empty wrapper).
  static iLYNNativeInstance *Create() { return new InstanceWrapper(); }

  T *get() const { return Object_; }
  // Takes over a constructed object; one held before is destroyed first.
  void reset(T *object, std::shared_ptr<ClassEntryCallback<T>> entry) {
    release();
    Object_ = object;
    Entry_ = std::move(entry);
  }
  void InvalidateInstance() override { release(); }
  void DestroyInstance() override {
    release();
    tLYNNativeInstance::DestroyInstance();
  }

 protected:
  ~InstanceWrapper() override = default;

 private:
  InstanceWrapper() = default;
  void release() {
    if (T *object = std::exchange(Object_, nullptr)) Entry_->destroy(object);
    Entry_.reset();
  }
  T *Object_ = nullptr;
  std::shared_ptr<ClassEntryCallback<T>> Entry_;  // the destroy operation outlives the class if need be
};

// The constructor member of a bound class: builds the native object into the instance's wrapper.
template <class T>
class ConstructorCallback final : public FunctionInterface {
 public:
  tLYNError call(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override {
    auto *store = static_cast<ClassStoreFor<T> *>(LYNBind::ClassRecord<T>::Store);
    if (!store) return ErrorNativeClassCrash;
    auto *wrapper = dynamic_cast<InstanceWrapper<T> *>(
        LYNGetNativeInstance<iLYNNativeInstance>(objthis, store->classId()));
    if (!wrapper) return ErrorNativeClassCrash;
    std::shared_ptr<ClassEntryCallback<T>> entry = store->entry();
    T *made = nullptr;
    const tLYNError er = entry->construct(&made, numparams, param);
    if (LYNFailed(er)) {
      if (made) entry->destroy(made);
      return er;
    }
    wrapper->reset(made, std::move(entry));
    return er;
  }
  int32_t required() const override {
    auto *store = static_cast<ClassStoreFor<T> *>(LYNBind::ClassRecord<T>::Store);
    return store ? store->entry()->required() : 0;
  }
};

// ===================================================================================================
// BindUtil: one binding pass. In link mode every call adds a name to the target, in unlink mode it
// removes it; a null target (a path that does not exist) makes every call a no-op. Calls chain.

class BindUtil {
 public:
  static constexpr uint32_t DefaultFlags = MemberEnsure | IgnoreProperty;

  // Resolves `path` ("a.b", empty: the start object itself) from `start`, or from the engine's global
  // object when `start` is null. `owner` is the module whose member functions are bound (their
  // context object); its engine receives the messages. A value on the path that is not an object raises
  // the value conversion error.
  BindUtil(ScriptModule *owner, iLYNDispatch2 *start, const tLYNChar *path, bool link = true);
  BindUtil(iLYNDispatch2 *start, const tLYNChar *path, bool link = true) : BindUtil(nullptr, start, path, link) {}

  template <LYNBind::NativeFunction F>
  BindUtil &Function(const tLYNChar *name, F fn, uint32_t extraflags = 0) {
    if (!active()) return *this;
    return Function(name, std::make_unique<FunctionCallback<F>>(fn), extraflags);
  }
  BindUtil &Function(const tLYNChar *name, std::unique_ptr<FunctionInterface> callback, uint32_t extraflags = 0);

  // Property(name, getter) is read-only; Property(name, nullptr, setter) is write-only.
  template <LYNBind::NativeFunctionOrNull G, LYNBind::NativeFunctionOrNull S = std::nullptr_t>
  BindUtil &Property(const tLYNChar *name, G getter, S setter = nullptr) {
    if (!active()) return *this;
    return Property(name, MakeGetter(getter), MakeSetter(setter));
  }
  BindUtil &Property(const tLYNChar *name, std::unique_ptr<GetterInterface> getter,
                     std::unique_ptr<SetterInterface> setter);

  // A read-only value held by a ConstantStore (no owner).
  BindUtil &Constant(const tLYNChar *name, const tLYNVariant &value, uint32_t extraflags = 0);
  // A plain value set with the given flags.
  BindUtil &Value(const tLYNChar *name, const tLYNVariant &value, uint32_t flags = DefaultFlags);
  BindUtil &Integer(const tLYNChar *name, int32_t value, uint32_t flags = DefaultFlags);

  // A native class of type T under `name` (the entry callback is owned). In link mode the class becomes
  // the target, so the calls that follow bind its methods and properties; in unlink mode the member is
  // removed and the target becomes null. When T declares `static iLYNDispatch2 *MakeInstanceObject()`,
  // `new` makes its instances with it.
  template <class T>
  BindUtil &Class(const tLYNChar *name, ClassEntryCallback<T> *entry);
  template <class T>
  BindUtil &Class(const tLYNChar *name) {
    return Class(name, new ClassEntryCallback<T>());
  }

  bool succeeded() const { return !Failed_; }
  bool failed() const { return Failed_; }
  bool linking() const { return Link_; }
  iLYNDispatch2 *target() const { return Target_.ObjectOrNull(); }

 private:
  bool active() const { return target() != nullptr; }
  BindUtil &Fail() {
    Failed_ = true;
    return *this;
  }
  // Sets `store` (a new object, reference taken over) under `name` with `context`, or removes the name.
  BindUtil &BindStore(const tLYNChar *name, iLYNDispatch2 *store, iLYNDispatch2 *context, uint32_t flags);
  BindUtil &Unbind(const tLYNChar *name);
  void ErrorLine(const tLYNChar *prefix, const tLYNChar *name) const;

  // Class binding steps that do not depend on the native type.
  tLYNRef<tLYNNativeClass> CreateClassObject(const tLYNChar *name, tLYNCreateNativeInstance create,
                                             tLYNCreateInstanceObject instanceobject);
  // Binds the store (reference taken over) and the methods "finalize" and the constructor.
  bool AttachClassStore(const tLYNChar *name, tLYNNativeClass *cls, ClassStore *store,
                        std::unique_ptr<FunctionInterface> constructor);
  void SetMethod(tLYNNativeClass *cls, const tLYNChar *name, std::unique_ptr<FunctionInterface> callback);
  // Sets the class into the target, which it then replaces.
  void PublishClass(const tLYNChar *name, tLYNRef<tLYNNativeClass> cls);

  template <class G>
  static std::unique_ptr<GetterInterface> MakeGetter(G getter) {
    if constexpr (std::is_null_pointer_v<G>) return nullptr;
    else return std::make_unique<GetterCallback<G>>(getter);
  }
  template <class S>
  static std::unique_ptr<SetterInterface> MakeSetter(S setter) {
    if constexpr (std::is_null_pointer_v<S>) return nullptr;
    else return std::make_unique<SetterCallback<S>>(setter);
  }

  bool Link_;
  bool Failed_ = false;
  tLYNVariant Target_;  // holds a reference to the target object
  ScriptModule *Owner_;
  ScriptEngine *Engine_;
};

template <class T>
BindUtil &BindUtil::Class(const tLYNChar *name, ClassEntryCallback<T> *entryptr) {
  std::shared_ptr<ClassEntryCallback<T>> entry(entryptr);
  if (!active()) return *this;
  if (!Link_) {
    Unbind(name);
    Target_.Clear();
    return *this;
  }
  if (LYNBind::ClassRecord<T>::Store) {
    ErrorLine(u"Class already created: ", name);
    Target_.Clear();
    return Fail();
  }
  tLYNRef<tLYNNativeClass> cls =
      CreateClassObject(name, &InstanceWrapper<T>::Create, LYNBind::InstanceObjectFactory<T>());
  if (!cls) return *this;
  if (!AttachClassStore(name, cls.Get(), new ClassStoreFor<T>(cls->GetClassID(), entry),
                        std::make_unique<ConstructorCallback<T>>()))
    return *this;
  entry->created(cls.Get());
  PublishClass(name, std::move(cls));
  return *this;
}
