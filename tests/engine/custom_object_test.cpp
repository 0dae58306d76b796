// Objects: tLYNDispatch defaults and reference counting, and tLYNCustomObject's member table, property
// rule, missing hook, enumeration, read-modify-write, finalisation and invalidation.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/custom_object.h"
#include "engine/errors.h"
#include "engine/member_entry_pool.h"
#include "engine/name_hash.h"
#include "engine/variant.h"

namespace {

// Takes over a new object's reference for the rest of the scope.
template <class T>
tLYNRef<T> Own(T *p) {
  // Adopt takes over the reference a new object starts with and adds none, so the returned tLYNRef
  // is the only owner and releases the object when it goes out of scope.
  return tLYNRef<T>::Adopt(p);
}

// The "(type)value" text, e.g. "(int)7" or "(string)\"s\"", is what the expectations below
// compare.
std::string Describe(const tLYNVariant &v) { return LYNVariantToReadableString(v).ToUtf8(); }
// Widens each byte to one char16_t, which is right only for ASCII names such as "k12" or "w3".
std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

using tFunctionBody = std::function<tLYNError(tLYNVariant *result, int32_t argc, tLYNVariant **args,
                                              iLYNDispatch2 *objthis)>;

// A callable object that runs a test lambda and counts its calls.
class TestFunction : public tLYNDispatch {
 public:
  explicit TestFunction(tFunctionBody body) : Body_(std::move(body)) {}
  // Only a call of the function itself is run and counted. A call that names a member is refused,
  // so a member lookup on the function cannot pass for a call.
  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t argc,
                     tLYNVariant **args, iLYNDispatch2 *objthis) override {
    if (membername) return ErrorMemberNotFound;
    ++Calls;
    // Records the this the caller supplied, so tests can tell whether the owner, a bound context
    // or nothing reached the function.
    LastThis = objthis;
    return Body_(result, argc, args, objthis);
  }
  int Calls = 0;
  iLYNDispatch2 *LastThis = nullptr;

 private:
  tFunctionBody Body_;
};

// The new function starts with one reference, which the caller must adopt. It writes the captured
// value only when a result slot is given.
TestFunction *Returning(tLYNVariant value) {
  return new TestFunction([value](tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *) {
    if (result) *result = value;
    return ResultOk;
  });
}

// A property object with a stored value and configurable answers; calling it answers ErrorInvalidType,
// as a property does.
class TestProperty : public tLYNDispatch {
 public:
  // Gets and LastThis are updated even when GetAnswer makes the read fail, so tests can count
  // getter calls that failed. A failing read leaves the result untouched.
  tLYNError PropertyGet(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override {
    if (membername) return ErrorMemberNotFound;
    ++Gets;
    LastThis = objthis;
    if (GetAnswer != ResultOk) return GetAnswer;
    if (result) *result = Stored;
    return ResultOk;
  }
  // Stored changes only when SetAnswer is ResultOk, so a failed write leaves the previous value
  // for the tests to see.
  tLYNError PropertySet(uint32_t, const tLYNChar *membername, uint32_t *, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override {
    if (membername) return ErrorMemberNotFound;
    ++Sets;
    LastThis = objthis;
    if (SetAnswer != ResultOk) return SetAnswer;
    Stored = *param;
    return ResultOk;
  }
  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *, int32_t, tLYNVariant **,
                     iLYNDispatch2 *) override {
    return membername ? ErrorMemberNotFound : ErrorInvalidType;
  }
  // Holds the value on success: the getter copies it out and the setter replaces it.
  tLYNVariant Stored;
  tLYNError GetAnswer = ResultOk;
  tLYNError SetAnswer = ResultOk;
  int Gets = 0;
  int Sets = 0;
  iLYNDispatch2 *LastThis = nullptr;
};

// An ordinary object that reports its destruction.
class TrackedObject : public tLYNCustomObject {
 public:
  // bits sets the table size as 1 << bits (the default of 3 gives the 8 buckets the factory test
  // expects).
  explicit TrackedObject(bool *destroyed, int bits = 3) : tLYNCustomObject(bits), Destroyed_(destroyed) {}
  // Writes through a caller-owned flag, so the test can learn of the destruction after its last
  // pointer has already been released.
  ~TrackedObject() override { *Destroyed_ = true; }

 private:
  bool *Destroyed_;
};

// A native part that logs what the object does to it.
class LoggingInstance final : public iLYNNativeInstance {
 public:
  // The log is held by reference, so the vector must outlive every part registered with an object.
  LoggingInstance(std::vector<std::string> &log, std::string tag) : Log_(log), Tag_(std::move(tag)) {}
  tLYNError InitInstance(int32_t, tLYNVariant **, iLYNDispatch2 *) override { return ResultOk; }
  void InvalidateInstance() override { Log_.push_back("invalidate " + Tag_); }
  // Deletes itself, so the pointer must not be used after DestroyInstance. The extra part that
  // fails to register is destroyed this way by the test itself.
  void DestroyInstance() override {
    Log_.push_back("destroy " + Tag_);
    delete this;
  }

 private:
  std::vector<std::string> &Log_;
  std::string Tag_;
};

// A member object that logs how many members its owner still has when it goes.
class Witness : public tLYNDispatch {
 public:
  // Holds the owner as a plain pointer with no reference, so it does not keep the owner alive. The
  // destructor reads the owner's Count() while the owner is being torn down, and FinalizationOrder
  // expects 0 there.
  Witness(std::vector<std::string> &log, tLYNCustomObject *owner) : Log_(log), Owner_(owner) {}
  ~Witness() override { Log_.push_back("member gone, owner has " + std::to_string(Owner_->Count())); }

 private:
  std::vector<std::string> &Log_;
  tLYNCustomObject *Owner_;
};

// The object is passed as its own this. The default MemberEnsure creates an absent member, while
// flags 0 make a store to an absent name answer ErrorMemberNotFound.
tLYNError Set(iLYNDispatch2 *o, const tLYNChar *name, const tLYNVariant &v, uint32_t flags = MemberEnsure) {
  return o->PropertySet(flags, name, nullptr, &v, o);
}

struct Got {
  tLYNError code;
  tLYNVariant value;
};
// The code starts as ErrorFail and is replaced by PropertyGet's answer. On failure the value stays
// void, since the getters shown write nothing then.
Got Get(iLYNDispatch2 *o, const tLYNChar *name, uint32_t flags = 0) {
  Got g{ErrorFail, {}};
  g.code = o->PropertyGet(flags, name, nullptr, &g.value, o);
  return g;
}

// Starting at -1 means a call that never writes the count shows up as a wrong number rather than
// as 0.
int32_t CountOf(iLYNDispatch2 *o) {
  int32_t n = -1;
  EXPECT_EQ(o->MemberCount(&n, nullptr, nullptr, o), ResultOk);
  return n;
}

// One callback call: the member name, its flag bits as an integer, its value (void when only two
// arguments came) and the argument count.
struct Visit {
  std::u16string name;
  int64_t flags;
  tLYNVariant value;
  int32_t argc;
};

// Enumerates with a callback that continues while fewer than `stopAfter` members were seen.
std::vector<Visit> Enumerate(iLYNDispatch2 *o, uint32_t flags, size_t stopAfter = 1000000,
                             const std::function<void(const Visit &)> &also = nullptr) {
  // The callback's answer is true while fewer than stopAfter members were seen, so stopAfter 1
  // ends the walk after the first member. The optional also hook runs before that answer, so it
  // may change the object in the middle of the walk.
  std::vector<Visit> seen;
  const auto cb = Own(new TestFunction([&](tLYNVariant *result, int32_t argc, tLYNVariant **args, iLYNDispatch2 *) {
    seen.push_back({std::u16string(args[0]->AsString().View()), args[1]->AsInteger(),
                    argc > 2 ? *args[2] : tLYNVariant(), argc});
    if (also) also(seen.back());
    *result = tLYNVariant(seen.size() < stopAfter);
    return ResultOk;
  }));
  // The closure has a null this; the enumeration is expected to answer ResultOk however the
  // callback answers.
  tLYNVariantClosure c{cb.Get(), nullptr};
  EXPECT_EQ(o->EnumerateMembers(flags, &c, o), ResultOk);
  return seen;
}

std::vector<std::u16string> Names(const std::vector<Visit> &visits) {
  std::vector<std::u16string> out;
  for (const Visit &v : visits) out.push_back(v.name);
  return out;
}

// Names whose hashes fall into one bucket of a table with `size` buckets.
std::vector<std::u16string> SameBucketNames(uint32_t size, size_t count) {
  std::vector<std::u16string> out;
  const uint32_t bucket = LYNHashText(u"m0") & (size - 1);
  for (int i = 0; out.size() < count; ++i) {
    std::u16string n = U16("m" + std::to_string(i));
    if ((LYNHashText(n.c_str()) & (size - 1)) == bucket) out.push_back(n);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNDispatch

TEST(DispatchDefaults, NameOperationsAnswerByWhetherANameIsGiven) {
  // A bare tLYNDispatch has no members: each name operation answers ErrorMemberNotFound for a name
  // and ErrorNotImplemented when aimed at the object itself (a null name).
  const auto d = Own(new tLYNDispatch);
  tLYNVariant v;
  iLYNDispatch2 *out = nullptr;
  const std::vector<std::function<tLYNError(const tLYNChar *)>> ops = {
      [&](const tLYNChar *n) { return d->FuncCall(0, n, nullptr, &v, 0, nullptr, nullptr); },
      [&](const tLYNChar *n) { return d->PropertyGet(0, n, nullptr, &v, nullptr); },
      [&](const tLYNChar *n) { return d->PropertySet(0, n, nullptr, &v, nullptr); },
      [&](const tLYNChar *n) { return d->RemoveMember(0, n, nullptr, nullptr); },
      [&](const tLYNChar *n) { return d->Invalidate(0, n, nullptr, nullptr); },
      [&](const tLYNChar *n) { return d->IsValid(0, n, nullptr, nullptr); },
      [&](const tLYNChar *n) { return d->CreateInstance(0, n, nullptr, &out, 0, nullptr, nullptr); },
      [&](const tLYNChar *n) { return d->IsInstanceOf(0, n, nullptr, u"Object", nullptr); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i](u"x"), ErrorMemberNotFound) << "operation " << i;
    EXPECT_EQ(ops[i](nullptr), ErrorNotImplemented) << "operation " << i;
  }

  // These operations answer ErrorNotImplemented in every case, even MemberCount with a name, where
  // the operations above answer ErrorMemberNotFound.
  int32_t count = 0;
  tLYNVariantClosure cb{nullptr, nullptr};
  iLYNNativeInstance *ni = nullptr;
  EXPECT_EQ(d->MemberCount(&count, u"x", nullptr, nullptr), ErrorNotImplemented);
  EXPECT_EQ(d->PropertySetByString(0, nullptr, &v, nullptr), ErrorNotImplemented);
  EXPECT_EQ(d->EnumerateMembers(0, &cb, nullptr), ErrorNotImplemented);
  EXPECT_EQ(d->Reserved1(), ErrorNotImplemented);
  EXPECT_EQ(d->NativeInstanceAccess(NativeInstanceRegister, 0, &ni), ErrorNotImplemented);
  EXPECT_EQ(d->ClassInfo(ClassInfoGetClassName, 0, &v), ErrorNotImplemented);
  EXPECT_EQ(d->Reserved2(), ErrorNotImplemented);
  EXPECT_EQ(d->Reserved3(), ErrorNotImplemented);
}

// Records which name operation was reached, with what name and hint.
class NameRecorder : public tLYNDispatch {
 public:
  std::string Op;
  std::u16string Name;
  bool HintGiven = true;

  // Stores the operation, the name ("(null)" for a null pointer) and whether a hint cell came
  // along, then answers ResultOk so every forwarded call succeeds.
  tLYNError Record(const char *op, const tLYNChar *name, uint32_t *hint) {
    Op = op;
    Name = name ? name : u"(null)";
    HintGiven = hint != nullptr;
    return ResultOk;
  }
  tLYNError FuncCall(uint32_t, const tLYNChar *n, uint32_t *h, tLYNVariant *, int32_t, tLYNVariant **,
                     iLYNDispatch2 *) override {
    return Record("FuncCall", n, h);
  }
  tLYNError PropertyGet(uint32_t, const tLYNChar *n, uint32_t *h, tLYNVariant *, iLYNDispatch2 *) override {
    return Record("PropertyGet", n, h);
  }
  tLYNError PropertySet(uint32_t, const tLYNChar *n, uint32_t *h, const tLYNVariant *, iLYNDispatch2 *) override {
    return Record("PropertySet", n, h);
  }
  tLYNError MemberCount(int32_t *, const tLYNChar *n, uint32_t *h, iLYNDispatch2 *) override {
    return Record("MemberCount", n, h);
  }
  tLYNError RemoveMember(uint32_t, const tLYNChar *n, uint32_t *h, iLYNDispatch2 *) override {
    return Record("RemoveMember", n, h);
  }
  tLYNError Invalidate(uint32_t, const tLYNChar *n, uint32_t *h, iLYNDispatch2 *) override {
    return Record("Invalidate", n, h);
  }
  tLYNError IsValid(uint32_t, const tLYNChar *n, uint32_t *h, iLYNDispatch2 *) override {
    return Record("IsValid", n, h);
  }
  tLYNError CreateInstance(uint32_t, const tLYNChar *n, uint32_t *h, iLYNDispatch2 **, int32_t, tLYNVariant **,
                           iLYNDispatch2 *) override {
    return Record("CreateInstance", n, h);
  }
  tLYNError IsInstanceOf(uint32_t, const tLYNChar *n, uint32_t *h, const tLYNChar *, iLYNDispatch2 *) override {
    return Record("IsInstanceOf", n, h);
  }
  tLYNError ApplyOperation(uint32_t, const tLYNChar *n, uint32_t *h, tLYNVariant *, const tLYNVariant *,
                           iLYNDispatch2 *) override {
    return Record("ApplyOperation", n, h);
  }
};

// Each default by-index operation turns the index into decimal text and forwards to the named
// operation with no hint cell, e.g. -2147483648 becomes u"-2147483648". The cases cover zero, a
// negative number and both int32 limits.
TEST(DispatchDefaults, ByIndexOperationsUseTheDecimalTextWithoutHint) {
  const auto r = Own(new NameRecorder);
  tLYNVariant v;
  iLYNDispatch2 *out = nullptr;
  int32_t count = 0;
  struct Case {
    std::function<tLYNError(int32_t)> call;
    const char *op;
    int32_t index;
    std::u16string name;
  };
  const std::vector<Case> cases = {
      {[&](int32_t i) { return r->FuncCallByIndex(0, i, &v, 0, nullptr, nullptr); }, "FuncCall", 0, u"0"},
      {[&](int32_t i) { return r->PropertyGetByIndex(0, i, &v, nullptr); }, "PropertyGet", -12, u"-12"},
      {[&](int32_t i) { return r->PropertySetByIndex(0, i, &v, nullptr); }, "PropertySet", 2147483647, u"2147483647"},
      {[&](int32_t i) { return r->MemberCountByIndex(&count, i, nullptr); }, "MemberCount", 7, u"7"},
      {[&](int32_t i) { return r->RemoveMemberByIndex(0, i, nullptr); }, "RemoveMember", -2147483647 - 1,
       u"-2147483648"},
      {[&](int32_t i) { return r->InvalidateByIndex(0, i, nullptr); }, "Invalidate", 10, u"10"},
      {[&](int32_t i) { return r->IsValidByIndex(0, i, nullptr); }, "IsValid", 3, u"3"},
      {[&](int32_t i) { return r->CreateInstanceByIndex(0, i, &out, 0, nullptr, nullptr); }, "CreateInstance", 4,
       u"4"},
      {[&](int32_t i) { return r->IsInstanceOfByIndex(0, i, u"Object", nullptr); }, "IsInstanceOf", 5, u"5"},
      {[&](int32_t i) { return r->ApplyOperationByIndex(OpIncrement, i, &v, nullptr, nullptr); }, "ApplyOperation",
       99, u"99"},
  };
  for (const Case &c : cases) {
    // Reset before each call, so false afterwards proves that this very call passed a null hint.
    r->HintGiven = true;
    EXPECT_EQ(c.call(c.index), ResultOk) << c.op;
    EXPECT_EQ(r->Op, c.op);
    EXPECT_EQ(r->Name, c.name) << c.op;
    EXPECT_FALSE(r->HintGiven) << c.op;
  }
}

// Members kept in a plain list: enough to drive the generic read-modify-write.
class ListObject : public tLYNDispatch {
 public:
  std::vector<std::pair<std::u16string, tLYNVariant>> Members;
  // The flag each read and write was given, so the test can see what the generic ApplyOperation
  // passes on.
  std::vector<uint32_t> FlagsSeen;

  // A linear search by exact name; a null name never matches.
  tLYNVariant *Lookup(const tLYNChar *n) {
    for (auto &m : Members)
      if (n && m.first == n) return &m.second;
    return nullptr;
  }
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *n, uint32_t *, tLYNVariant *result, iLYNDispatch2 *) override {
    FlagsSeen.push_back(flag);
    tLYNVariant *m = Lookup(n);
    if (!m) return ErrorMemberNotFound;
    *result = *m;
    return ResultOk;
  }
  tLYNError PropertySet(uint32_t flag, const tLYNChar *n, uint32_t *, const tLYNVariant *param,
                        iLYNDispatch2 *) override {
    FlagsSeen.push_back(flag);
    tLYNVariant *m = Lookup(n);
    if (!m) return ErrorMemberNotFound;
    *m = *param;
    return ResultOk;
  }
};

// The default ApplyOperation reads the member with PropertyGet, applies the operation with the
// parameter and writes the result back with PropertySet. For 5 with parameter 2, OpAdd gives 7;
// increment and decrement need no parameter and give 6 and 4.
TEST(DispatchDefaults, GenericApplyOperationReadsOperatesAndWritesBack) {
  struct Case {
    const char *what;
    uint32_t flag;
    bool withParam;
    const tLYNChar *member;
    tLYNError code;
    std::string after;
  };
  // Codes 0 and 17, and a two-operand operation without a parameter, are refused with
  // ErrorInvalidParameter before the member changes.
  const Case cases[] = {
      {"add", OpAdd | MemberEnsure, true, u"n", ResultOk, "(int)7"},
      {"increment without parameter", OpIncrement, false, u"n", ResultOk, "(int)6"},
      {"decrement without parameter", OpDecrement, false, u"n", ResultOk, "(int)4"},
      {"code 0", 0, true, u"n", ErrorInvalidParameter, "(int)5"},
      {"code 17", 17, true, u"n", ErrorInvalidParameter, "(int)5"},
      {"add without parameter", OpAdd, false, u"n", ErrorInvalidParameter, "(int)5"},
      {"absent member", OpAdd, true, u"absent", ErrorMemberNotFound, "(int)5"},
  };
  for (const Case &c : cases) {
    const auto o = Own(new ListObject);
    o->Members.push_back({u"n", tLYNVariant(5)});
    tLYNVariant two(2);
    // Preset so the failing cases can show that the result slot is left alone.
    tLYNVariant result(u"untouched");
    EXPECT_EQ(o->ApplyOperation(c.flag, c.member, nullptr, &result, c.withParam ? &two : nullptr, nullptr), c.code)
        << c.what;
    EXPECT_EQ(Describe(o->Members[0].second), c.after) << c.what;
    if (c.code == ResultOk) {
      EXPECT_EQ(Describe(result), c.after) << c.what;
      // Exactly one read and one write, both with flags 0: neither the operation code nor
      // MemberEnsure reaches the member accessors.
      EXPECT_EQ(o->FlagsSeen, (std::vector<uint32_t>{0, 0})) << c.what;
    } else {
      EXPECT_EQ(Describe(result), "(string)\"untouched\"") << c.what;
    }
  }
}

// Keeps itself alive once from its destruction hook.
class Resurrecting : public tLYNDispatch {
 public:
  Resurrecting(int *hooks, bool *destroyed) : Hooks_(hooks), Destroyed_(destroyed) {}
  ~Resurrecting() override { *Destroyed_ = true; }
  // Runs when the count would reach zero. Its AddRef leaves the object with one reference, so
  // Release returns 1 and does not delete it.
  void OnBeforeDestroy() override {
    ++*Hooks_;
    AddRef();
  }

 private:
  int *Hooks_;
  bool *Destroyed_;
};

// Trace: new gives 1, AddRef 2, Release 1 with no hook; the next Release runs the hook, which
// restores 1; the last Release reaches 0 without a second hook and deletes.
TEST(DispatchDefaults, ReleaseRunsTheHookOnceAndHonoursResurrection) {
  int hooks = 0;
  bool destroyed = false;
  auto *d = new Resurrecting(&hooks, &destroyed);
  EXPECT_EQ(d->AddRef(), 2u);
  EXPECT_EQ(d->Release(), 1u);
  EXPECT_EQ(hooks, 0);
  EXPECT_EQ(d->Release(), 1u);  // the hook added a reference: the object lives on
  EXPECT_EQ(hooks, 1);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(d->Release(), 0u);  // the hook is not run a second time
  EXPECT_EQ(hooks, 1);
  EXPECT_TRUE(destroyed);
}

// Holds the next link of a chain; records the order of destruction.
class Link : public tLYNDispatch {
 public:
  // Takes over the reference of next, which the constructor received fresh from new, so each link
  // is owned only by the one before it.
  Link(int id, Link *next, std::vector<int> *order) : Id_(id), Next_(next), Order_(order) {}
  // Records itself before releasing its successor, so a complete run lists ids in chain order.
  // Nested releases here would use one stack frame per link.
  ~Link() override {
    Order_->push_back(Id_);
    if (Next_) Next_->Release();
  }

 private:
  int Id_;
  Link *Next_;
  std::vector<int> *Order_;
};

// The test expects every link recorded by the time the head's Release returns, in order 0 to
// kLinks - 1.
TEST(DispatchDefaults, LongChainsAreDestroyedWithoutDeepNesting) {
  // Deep enough to overflow the native stack if every destruction nested inside the previous one.
  constexpr int kLinks = 1000000;
  std::vector<int> order;
  order.reserve(kLinks);
  Link *head = nullptr;
  // Built from the tail, so link i holds link i + 1 and the head is link 0.
  for (int i = kLinks - 1; i >= 0; --i) head = new Link(i, head, &order);
  EXPECT_EQ(head->Release(), 0u);
  ASSERT_EQ(order.size(), static_cast<size_t>(kLinks));  // all gone once the outermost release returns
  for (int i = 0; i < kLinks; ++i)
    if (order[static_cast<size_t>(i)] != i) FAIL() << "link " << i << " destroyed out of order";
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNCustomObject: lifetime

TEST(CustomObjectLifetime, SelfClosureMembersDoNotKeepTheOwnerAlive) {
  // A member holding a closure of a function bound to its own owner. Every case expects the
  // owner's count to stay at 1, so such a member holds no reference to its owner, and expects the
  // function back at 1 once the owner is gone.
  struct Case {
    const char *what;
    std::function<void(tLYNCustomObject *o, TestFunction *fn)> act;
  };
  const Case cases[] = {
      {"stored", [](tLYNCustomObject *, TestFunction *) {}},
      {"overwritten by a number", [](tLYNCustomObject *o, TestFunction *) { EXPECT_EQ(Set(o, u"m", 5), ResultOk); }},
      {"overwritten by itself",
       [](tLYNCustomObject *o, TestFunction *fn) { EXPECT_EQ(Set(o, u"m", tLYNVariant(fn, o)), ResultOk); }},
      {"stored under a second name",
       [](tLYNCustomObject *o, TestFunction *fn) { EXPECT_EQ(Set(o, u"n", tLYNVariant(fn, o)), ResultOk); }},
      {"stored by string body",
       [](tLYNCustomObject *o, TestFunction *fn) {
         tLYNString name(u"n");
         tLYNVariant v(fn, o);
         EXPECT_EQ(o->PropertySetByString(MemberEnsure, name.Body(), &v, o), ResultOk);
       }},
      {"removed",
       [](tLYNCustomObject *o, TestFunction *) { EXPECT_EQ(o->RemoveMember(0, u"m", nullptr, o), ResultOk); }},
      {"changed in place",
       [](tLYNCustomObject *o, TestFunction *) {
         // A logical or of the closure with 0 gives (int)1, which replaces the closure in the
         // member.
         tLYNVariant zero(0);
         EXPECT_EQ(o->ApplyOperation(OpLogicalOr, u"m", nullptr, nullptr, &zero, o), ResultOk);
         EXPECT_EQ(Describe(Get(o, u"m").value), "(int)1");
       }},
      {"operation throws",
       [](tLYNCustomObject *o, TestFunction *) {
         // Subtracting a string from a closure throws; the count checks below then show that the
         // member was still left in a consistent state.
         tLYNVariant text(u"x");
         EXPECT_THROW(o->ApplyOperation(OpSubtract, u"m", nullptr, nullptr, &text, o), eLYNVariantError);
       }},
      {"invalidated",
       [](tLYNCustomObject *o, TestFunction *) { EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ResultTrue); }},
      {"invalidated with more in one chain",
       [](tLYNCustomObject *o, TestFunction *fn) {
         // Puts four more self-closures into one bucket's chain, so the invalidation must clear
         // several linked entries and not only a bucket head.
         for (const auto &n : SameBucketNames(o->TableSize(), 4)) Set(o, n.c_str(), tLYNVariant(fn, o));
         EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ResultTrue);
       }},
  };
  for (const Case &c : cases) {
    bool destroyed = false;
    const auto fn = Own(Returning(tLYNVariant()));
    auto *o = new TrackedObject(&destroyed);
    // tLYNVariant(fn, o) is a closure whose this is o itself.
    EXPECT_EQ(Set(o, u"m", tLYNVariant(fn.Get(), o)), ResultOk);
    c.act(o, fn.Get());
    EXPECT_EQ(o->RefCount(), 1u) << c.what;
    EXPECT_EQ(o->Release(), 0u) << c.what;
    EXPECT_TRUE(destroyed) << c.what;
    EXPECT_EQ(fn->RefCount(), 1u) << c.what;
  }
}

// finalize is called with no arguments and the object as this, while both members are still
// stored, hence "(int)42 of 2 args 0". The run is the same whether the test invalidates the object
// first or only releases it.
TEST(CustomObjectLifetime, FinalizeRunsOnceWhileMembersAreStillThere) {
  for (bool invalidateFirst : {true, false}) {
    bool destroyed = false;
    auto *o = new TrackedObject(&destroyed);
    std::vector<std::string> seen;
    const auto fin = Own(new TestFunction([&](tLYNVariant *, int32_t argc, tLYNVariant **, iLYNDispatch2 *objthis) {
      // Reads back through objthis, so the call also proves the object still answers while it
      // runs.
      seen.push_back(Describe(Get(objthis, u"data").value) + " of " + std::to_string(CountOf(objthis)) + " args " +
                     std::to_string(argc));
      return ResultOk;
    }));
    Set(o, u"data", 42);
    Set(o, u"finalize", tLYNVariant(fin.Get()));
    if (invalidateFirst) {
      EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ResultTrue);
      EXPECT_TRUE(o->IsInvalidated());
      EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ErrorInvalidObject);  // no second finalize
    }
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(seen, std::vector<std::string>{"(int)42 of 2 args 0"}) << invalidateFirst;
    // A pointer comparison only; o was destroyed by the Release above.
    EXPECT_EQ(fin->LastThis, static_cast<iLYNDispatch2 *>(o));
  }
}

// Once invalidated, every operation answers ErrorInvalidObject, IsValid answers ResultFalse and
// the members are gone.
TEST(CustomObjectLifetime, InvalidatedObjectAnswersInvalidObject) {
  const auto o = Own(new tLYNCustomObject);
  Set(o.Get(), u"a", 1);
  ASSERT_EQ(o->Invalidate(0, nullptr, nullptr, o.Get()), ResultTrue);
  tLYNVariant v(1);
  int32_t n = 0;
  iLYNDispatch2 *created = nullptr;
  // The object itself stands in as the callback; it is never called, since the enumeration is
  // refused.
  tLYNVariantClosure cb{o.Get(), nullptr};
  tLYNString name(u"a");
  const std::vector<std::function<tLYNError()>> ops = {
      [&] { return o->FuncCall(0, u"a", nullptr, &v, 0, nullptr, nullptr); },
      [&] { return o->PropertyGet(0, u"a", nullptr, &v, nullptr); },
      [&] { return o->PropertySet(MemberEnsure, u"a", nullptr, &v, nullptr); },
      [&] { return o->PropertySetByString(MemberEnsure, name.Body(), &v, nullptr); },
      [&] { return o->MemberCount(&n, nullptr, nullptr, nullptr); },
      [&] { return o->EnumerateMembers(0, &cb, nullptr); },
      [&] { return o->RemoveMember(0, u"a", nullptr, nullptr); },
      [&] { return o->Invalidate(0, u"a", nullptr, nullptr); },
      [&] { return o->CreateInstance(0, u"a", nullptr, &created, 0, nullptr, nullptr); },
      [&] { return o->IsInstanceOf(0, nullptr, nullptr, u"Object", nullptr); },
      [&] { return o->ApplyOperation(OpIncrement, u"a", nullptr, nullptr, nullptr, nullptr); },
  };
  for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i](), ErrorInvalidObject) << "operation " << i;
  EXPECT_EQ(o->IsValid(0, nullptr, nullptr, nullptr), ResultFalse);
  EXPECT_EQ(o->Count(), 0);
}

// The finalize call stores a new reference to the object, so Release returns 1 and the object
// lives on, though already invalidated. Clearing that reference destroys it without a second
// finalize.
TEST(CustomObjectLifetime, FinalizeMayKeepTheObjectAlive) {
  bool destroyed = false;
  auto *o = new TrackedObject(&destroyed);
  tLYNVariant keeper;
  const auto fin = Own(new TestFunction([&](tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *objthis) {
    keeper = tLYNVariant(objthis);
    return ResultOk;
  }));
  Set(o, u"finalize", tLYNVariant(fin.Get()));
  EXPECT_EQ(o->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(o->IsInvalidated());
  keeper.Clear();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(fin->Calls, 1);
}

TEST(CustomObjectLifetime, FinalizationOrder) {
  // For each member count the expected log is finalize first, while all members and finalize
  // itself are stored, then the native parts invalidated in reverse order of registration, then
  // each member released with the owner already empty, and last the parts destroyed in reverse
  // order.
  for (int members : {1, 12}) {  // beyond 10 object members the collection buffer grows
    std::vector<std::string> log;
    bool destroyed = false;
    auto *o = new TrackedObject(&destroyed);
    for (int i = 0; i < 4; ++i) {
      iLYNNativeInstance *part = new LoggingInstance(log, std::string(1, static_cast<char>('a' + i)));
      // Registered parts go to slots 100 to 103, and the object then owns them: it destroys them
      // itself at the end.
      ASSERT_EQ(o->NativeInstanceAccess(NativeInstanceRegister, 100 + i, &part), ResultOk);
    }
    const auto fin = Own(new TestFunction([&](tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *objthis) {
      log.push_back("finalize with " + std::to_string(CountOf(objthis)) + " members");
      return ResultOk;
    }));
    Set(o, u"finalize", tLYNVariant(fin.Get()));
    for (int i = 0; i < members; ++i) {
      // The local reference goes at the end of each pass, so the member holds the only one and the
      // Witness dies when the object drops it.
      const auto w = Own(new Witness(log, o));
      Set(o, U16("w" + std::to_string(i)).c_str(), tLYNVariant(w.Get()));
    }
    // Only the raw pointer was ever held, so this drops the last reference and o is not used
    // afterwards.
    o->Release();
    std::vector<std::string> expected = {"finalize with " + std::to_string(members + 1) + " members", "invalidate d",
                                         "invalidate c", "invalidate b", "invalidate a"};
    for (int i = 0; i < members; ++i) expected.push_back("member gone, owner has 0");
    for (const char *d : {"destroy d", "destroy c", "destroy b", "destroy a"}) expected.push_back(d);
    EXPECT_EQ(log, expected) << members;
    EXPECT_TRUE(destroyed);
  }
}

// finalize is the default name. ClassInfoSetFinalizeName with "done" makes destruction call the
// done member instead, and an empty name calls neither.
TEST(CustomObjectLifetime, FinalizeMethodNameCanBeChangedOrTurnedOff) {
  struct Case {
    const tLYNChar *setName;  // null: keep the default
    int finalizeCalls;
    int doneCalls;
  };
  const Case cases[] = {{nullptr, 1, 0}, {u"done", 0, 1}, {u"", 0, 0}};
  for (const Case &c : cases) {
    // Both functions are stored in every case, so the call counts show which member destruction
    // actually chose.
    const auto fin = Own(Returning(tLYNVariant()));
    const auto done = Own(Returning(tLYNVariant()));
    auto *o = new tLYNCustomObject;
    Set(o, u"finalize", tLYNVariant(fin.Get()));
    Set(o, u"done", tLYNVariant(done.Get()));
    if (c.setName) {
      tLYNVariant name(tLYNString(c.setName));
      EXPECT_EQ(o->ClassInfo(ClassInfoSetFinalizeName, 0, &name), ResultOk);
    }
    o->Release();
    EXPECT_EQ(fin->Calls, c.finalizeCalls);
    EXPECT_EQ(done->Calls, c.doneCalls);
  }
}

// With a name, Invalidate and IsValid act on the member's object. Invalidating "obj" invalidates
// inner but not o. A number counts as valid, and invalidating it answers ResultFalse. An absent
// name answers ErrorMemberNotFound.
TEST(CustomObjectLifetime, MembersAreInvalidatedAndCheckedThroughTheirObjects) {
  const auto o = Own(new tLYNCustomObject);
  const auto inner = Own(new tLYNCustomObject);
  Set(o.Get(), u"obj", tLYNVariant(inner.Get()));
  Set(o.Get(), u"num", 3);
  Set(o.Get(), u"none", tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr)));
  EXPECT_EQ(o->IsValid(0, u"obj", nullptr, o.Get()), ResultTrue);
  EXPECT_EQ(o->IsValid(0, u"num", nullptr, o.Get()), ResultTrue);
  EXPECT_EQ(o->Invalidate(0, u"num", nullptr, o.Get()), ResultFalse);
  EXPECT_EQ(o->Invalidate(0, u"absent", nullptr, o.Get()), ErrorMemberNotFound);
  EXPECT_EQ(o->IsValid(0, u"absent", nullptr, o.Get()), ErrorMemberNotFound);
  EXPECT_EQ(o->Invalidate(0, u"obj", nullptr, o.Get()), ResultTrue);
  EXPECT_TRUE(inner->IsInvalidated());
  EXPECT_FALSE(o->IsInvalidated());
  EXPECT_EQ(o->IsValid(0, u"obj", nullptr, o.Get()), ResultFalse);
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNCustomObject: member table

// The member-name hash places members in buckets and so fixes the enumeration order: its values must not
// change, and the zero-terminated and counted forms must agree.
TEST(CustomObjectTable, NameHashValues) {
  // Each text is hashed once with its terminator and once with the length from char_traits, so
  // both forms must read the same characters.
  const struct {
    const tLYNChar *text;
    uint32_t hash;
  } cases[] = {{u"a", 0xca2e9442u}, {u"k123456", 0x0b63ba88u}, {u"finalize", 0xe03826ffu}, {u"\u3042b", 0x5a8608d0u}};
  for (const auto &c : cases) {
    EXPECT_EQ(LYNHashText(c.text), c.hash);
    EXPECT_EQ(LYNHashText(c.text, std::char_traits<char16_t>::length(c.text)), c.hash);
  }
  EXPECT_EQ(LYNHashText(u""), 0xFFFFFFFFu);  // never 0
}

TEST(CustomObjectTable, ChainEntriesGoBackToThePool) {
  // The count of pool entries in use is taken before the objects exist, so every round can be
  // checked against it.
  const size_t before = LYNMemberEntriesInUse();
  // 3,000 members per object fit the pool's small blocks; 40,000 take huge blocks as well. The second
  // round starts after every entry went back and the pool let its spare blocks go.
  for (const int members : {3000, 40000}) {
    for (int round = 0; round < 2; ++round) {
      {
        const auto a = Own(new tLYNCustomObject);
        const auto b = Own(new tLYNCustomObject);
        std::vector<std::u16string> names;
        for (int i = 0; i < members; ++i) names.push_back(u"m" + U16(std::to_string(i)));
        for (int i = 0; i < members; ++i) {
          Set(a.Get(), names[i].c_str(), i);
          Set(b.Get(), names[i].c_str(), -i);
        }
        // Two objects with members entries each must hold nearly all of them, e.g. more than 5,980
        // entries for 3,000 members.
        EXPECT_GT(LYNMemberEntriesInUse(), before + 2 * members - 20);
        // Removing the even indices leaves members / 2 in a, since both counts are even.
        for (int i = 0; i < members; i += 2)
          EXPECT_EQ(a->RemoveMember(0, names[i].c_str(), nullptr, a.Get()), ResultOk);
        EXPECT_EQ(a->Count(), members / 2);
        for (int i = 0; i < members; ++i) {
          // Odd names survive in a, while b, drawing from the same pool, keeps every value:
          // removals in one object never touch the other's entries.
          ASSERT_EQ(Get(a.Get(), names[i].c_str()).code, i % 2 ? ResultOk : ErrorMemberNotFound) << i;
          ASSERT_EQ(Describe(Get(b.Get(), names[i].c_str()).value), "(int)" + std::to_string(-i)) << i;
        }
      }
      // Both objects were released at the end of the inner scope, so the count of entries in use
      // must fall back exactly to its start.
      EXPECT_EQ(LYNMemberEntriesInUse(), before) << members;
    }
  }
}

// Six names in one bucket: the first stored is the bucket's head and the rest are chained.
// Removing the head and one chain entry must leave the other four reachable.
TEST(CustomObjectTable, CollidingNamesLiveInOneBucket) {
  const auto o = Own(new tLYNCustomObject);
  const auto names = SameBucketNames(o->TableSize(), 6);
  for (size_t i = 0; i < names.size(); ++i) Set(o.Get(), names[i].c_str(), static_cast<int32_t>(i));
  EXPECT_EQ(o->Count(), 6);
  // Remove the head entry (first stored) and a chain entry; the others stay reachable.
  EXPECT_EQ(o->RemoveMember(0, names[0].c_str(), nullptr, o.Get()), ResultOk);
  EXPECT_EQ(o->RemoveMember(0, names[3].c_str(), nullptr, o.Get()), ResultOk);
  EXPECT_EQ(o->Count(), 4);
  for (size_t i = 0; i < names.size(); ++i) {
    Got g = Get(o.Get(), names[i].c_str());
    if (i == 0 || i == 3) {
      EXPECT_EQ(g.code, ErrorMemberNotFound) << i;
    } else {
      EXPECT_EQ(Describe(g.value), "(int)" + std::to_string(i)) << i;
    }
  }
  // The freed head is used again.
  Set(o.Get(), names[0].c_str(), 100);
  EXPECT_EQ(Describe(Get(o.Get(), names[0].c_str()).value), "(int)100");
  // Enumeration walks the chain first and the head last, so the name stored again in the freed
  // head is the final one seen.
  EXPECT_EQ(Names(Enumerate(o.Get(), 0)).back(), names[0]);
}

TEST(CustomObjectTable, HitsDeepInAChainMoveToItsFront) {
  // a is the head; b..e are linked right behind it in turn, so the chain reads e d c b.
  const auto n = SameBucketNames(8, 5);
  struct Case {
    size_t lookup;
    std::vector<size_t> order;  // enumeration order: chain, then head
  };
  const Case cases[] = {
      {1, {1, 4, 3, 2, 0}},  // b at chain position 3 moves to the front
      {2, {4, 3, 2, 1, 0}},  // c at position 2 stays
      {4, {4, 3, 2, 1, 0}},  // e is already first
      {0, {4, 3, 2, 1, 0}},  // the head stays the head
  };
  // A fresh object in each case keeps an earlier lookup from reordering the chain of the next
  // case.
  for (const Case &c : cases) {
    // Three bits give 8 buckets, the size the names were chosen for.
    const auto o = Own(new tLYNCustomObject(3));
    for (const auto &name : n) Set(o.Get(), name.c_str(), 1);
    EXPECT_EQ(Get(o.Get(), n[c.lookup].c_str()).code, ResultOk);
    std::vector<std::u16string> expected;
    for (size_t i : c.order) expected.push_back(n[i]);
    EXPECT_EQ(Names(Enumerate(o.Get(), 0)), expected) << c.lookup;
  }
}

// The hint cell works both ways. It is read if non-zero and always holds the hash of the name
// looked up when the call returns, whether the name is found or not.
TEST(CustomObjectTable, HintCellCachesTheNameHash) {
  const auto o = Own(new tLYNCustomObject);
  Set(o.Get(), u"alpha", 1);
  const uint32_t hash = LYNHashText(u"alpha");
  struct Case {
    uint32_t hintBefore;
    const tLYNChar *name;
    tLYNError code;
    uint32_t hintAfter;
  };
  const Case cases[] = {
      {0, u"alpha", ResultOk, hash},                                  // computed and stored
      {hash, u"alpha", ResultOk, hash},                               // used as it is
      {LYNHashText(u"beta"), u"alpha", ResultOk, hash},               // a stale hint is corrected
      {LYNHashText(u"beta"), u"beta", ErrorMemberNotFound, LYNHashText(u"beta")},
  };
  for (const Case &c : cases) {
    uint32_t hint = c.hintBefore;
    tLYNVariant v;
    EXPECT_EQ(o->PropertyGet(0, c.name, &hint, &v, o.Get()), c.code);
    EXPECT_EQ(hint, c.hintAfter);
  }
}

// Inserts never resize, and LYNDoRehash alone resizes nothing either; the first read that follows
// fits the table. In every case the new size is the smallest power of two above twice the member
// count, and at least 4: 3 members give 8, 8 give 32, 100 give 256, and the starting bits do not
// count.
TEST(CustomObjectTable, RehashFitsTheTableToItsMembersOnTheNextRead) {
  struct Case {
    int members;
    int bits;
    uint32_t size;
  };
  const Case cases[] = {{0, 3, 4}, {1, 3, 4}, {3, 3, 8}, {5, 3, 16}, {8, 3, 32}, {5, 7, 16}, {100, 3, 256}};
  for (const Case &c : cases) {
    const auto o = Own(new tLYNCustomObject(c.bits));
    for (int i = 0; i < c.members; ++i)
      Set(o.Get(), U16("k" + std::to_string(i)).c_str(), i, MemberEnsure | (i == 0 ? HiddenMember : 0));
    EXPECT_EQ(o->TableSize(), 1u << c.bits) << "insertion never resizes";
    LYNDoRehash();
    EXPECT_EQ(o->TableSize(), 1u << c.bits) << "only a read resizes";
    // A read of an absent name is enough to make the object apply the requested resize.
    Get(o.Get(), u"absent");
    EXPECT_EQ(o->TableSize(), c.size) << c.members;
    EXPECT_EQ(o->Count(), c.members);
    for (int i = 0; i < c.members; ++i)
      EXPECT_EQ(Describe(Get(o.Get(), U16("k" + std::to_string(i)).c_str()).value), "(int)" + std::to_string(i));
    for (const Visit &v : Enumerate(o.Get(), EnumNoValue))
      EXPECT_EQ(v.flags, v.name == u"k0" ? HiddenMember : 0) << "flags survive";
  }
  // An object made after the request keeps its size.
  const auto later = Own(new tLYNCustomObject);
  // Made after the request, this object keeps its default of 8 buckets even after a read.
  Get(later.Get(), u"absent");
  EXPECT_EQ(later->TableSize(), 8u);
}

// RemoveMember answers ErrorMemberNotFound for an absent or a null name. MemberCount ignores the
// name and reports 2 for a null, a present and an absent name, and a null count pointer is
// ErrorInvalidParameter.
TEST(CustomObjectTable, RemoveMemberAndMemberCount) {
  const auto o = Own(new tLYNCustomObject);
  Set(o.Get(), u"a", 1);
  Set(o.Get(), u"b", 2);
  EXPECT_EQ(o->RemoveMember(0, u"absent", nullptr, o.Get()), ErrorMemberNotFound);
  EXPECT_EQ(o->RemoveMember(0, nullptr, nullptr, o.Get()), ErrorMemberNotFound);
  for (const tLYNChar *name : {static_cast<const tLYNChar *>(nullptr), u"a", u"absent"}) {
    int32_t n = -1;
    EXPECT_EQ(o->MemberCount(&n, name, nullptr, o.Get()), ResultOk);
    EXPECT_EQ(n, 2);
  }
  EXPECT_EQ(o->MemberCount(nullptr, nullptr, nullptr, o.Get()), ErrorInvalidParameter);
  EXPECT_EQ(o->RemoveMember(0, u"a", nullptr, o.Get()), ResultOk);
  EXPECT_EQ(CountOf(o.Get()), 1);
  EXPECT_EQ(Get(o.Get(), u"a").code, ErrorMemberNotFound);
}

// An empty name throws on both store and read, with the message "Specify an ID", while a null name
// answers ErrorInvalidType. A null value or result pointer answers ErrorInvalidParameter, and a
// read with MemberEnsure creates a void member.
TEST(CustomObjectTable, MemberNamesAndStorage) {
  const auto o = Own(new tLYNCustomObject);
  tLYNVariant v(1);
  try {
    o->PropertySet(MemberEnsure, u"", nullptr, &v, o.Get());
    ADD_FAILURE() << "an empty name was stored";
  } catch (const eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Specify an ID");
  }
  EXPECT_THROW(o->PropertyGet(MemberEnsure, u"", nullptr, &v, o.Get()), eLYNError);
  EXPECT_EQ(o->PropertySet(MemberEnsure, nullptr, nullptr, &v, o.Get()), ErrorInvalidType);
  EXPECT_EQ(o->PropertySetByString(MemberEnsure, nullptr, &v, o.Get()), ErrorInvalidType);
  EXPECT_EQ(o->PropertyGet(0, nullptr, nullptr, &v, o.Get()), ErrorInvalidType);
  EXPECT_EQ(o->PropertySet(0, u"a", nullptr, &v, o.Get()), ErrorMemberNotFound);
  EXPECT_EQ(o->PropertySet(MemberEnsure, u"a", nullptr, nullptr, o.Get()), ErrorInvalidParameter);
  EXPECT_EQ(o->PropertyGet(0, u"a", nullptr, nullptr, o.Get()), ErrorInvalidParameter);
  EXPECT_EQ(Describe(Get(o.Get(), u"fresh", MemberEnsure).value), "(void)");
  EXPECT_EQ(CountOf(o.Get()), 2);

  // A member stored by string body shares the body and fills its hint.
  tLYNString name(u"shared");
  // Stored by string body, the member keeps that very body: enumeration hands back the same
  // tLYNVariantString pointer, and the body's Hint now holds the name hash.
  EXPECT_EQ(o->PropertySetByString(MemberEnsure, name.Body(), &v, o.Get()), ResultOk);
  EXPECT_EQ(name.Body()->Hint, LYNHashText(u"shared"));
  tLYNVariantString *seen = nullptr;
  const auto cb = Own(new TestFunction([&](tLYNVariant *result, int32_t, tLYNVariant **args, iLYNDispatch2 *) {
    if (args[0]->AsString() == name) seen = args[0]->RawString();
    *result = tLYNVariant(true);
    return ResultOk;
  }));
  tLYNVariantClosure c{cb.Get(), nullptr};
  o->EnumerateMembers(0, &c, o.Get());
  EXPECT_EQ(seen, name.Body());
}

// Each store sets the flags anew, so a second store with flags 0 clears both. Enumeration reports
// hidden as 0x1000, static as 0x10000 and both as 0x11000.
TEST(CustomObjectTable, HiddenAndStaticFlagsFollowTheLastStore) {
  struct Case {
    uint32_t first;
    uint32_t second;
    int64_t reported;
  };
  const Case cases[] = {
      {0, 0, 0},
      {HiddenMember, HiddenMember, 0x1000},
      {0, StaticMember, 0x10000},
      {0, HiddenMember | StaticMember, 0x11000},
      {HiddenMember | StaticMember, 0, 0},
  };
  for (const Case &c : cases) {
    const auto o = Own(new tLYNCustomObject);
    Set(o.Get(), u"m", 1, MemberEnsure | c.first);
    Set(o.Get(), u"m", 2, c.second);
    auto seen = Enumerate(o.Get(), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].flags, c.reported);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNCustomObject: calls, properties and the missing hook

TEST(CustomObjectCalls, FuncCallGoesToTheMemberObject) {
  // Calling a member calls the stored object, with the closure's bound context as this if it has
  // one and the owner otherwise. A member stored with IgnoreProperty is read through its getter,
  // and the value it yields, fn, is what gets called. Numbers, null objects and a null name answer
  // ErrorInvalidType.
  const auto o = Own(new tLYNCustomObject);
  const auto ctx = Own(new tLYNCustomObject);
  const auto fn = Own(Returning(tLYNVariant(7)));
  const auto prop = Own(new TestProperty);
  prop->Stored = tLYNVariant(fn.Get());
  Set(o.Get(), u"plain", tLYNVariant(fn.Get()));
  Set(o.Get(), u"bound", tLYNVariant(fn.Get(), ctx.Get()));
  Set(o.Get(), u"viaProperty", tLYNVariant(prop.Get()), MemberEnsure | IgnoreProperty);
  Set(o.Get(), u"number", 1);
  Set(o.Get(), u"nullObject", tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr)));
  struct Case {
    const tLYNChar *name;
    tLYNError code;
    iLYNDispatch2 *context;  // what the function sees as this
  };
  const Case cases[] = {
      {u"plain", ResultOk, o.Get()},
      {u"bound", ResultOk, ctx.Get()},
      {u"viaProperty", ResultOk, o.Get()},
      {u"number", ErrorInvalidType, nullptr},
      {u"nullObject", ErrorInvalidType, nullptr},
      {u"absent", ErrorMemberNotFound, nullptr},
      {nullptr, ErrorInvalidType, nullptr},
  };
  for (const Case &c : cases) {
    // Reset before each case, so a failing case shows that the function was not reached.
    fn->LastThis = nullptr;
    tLYNVariant result;
    EXPECT_EQ(o->FuncCall(0, c.name, nullptr, &result, 0, nullptr, o.Get()), c.code);
    EXPECT_EQ(fn->LastThis, c.context);
    if (c.code == ResultOk) {
      EXPECT_EQ(Describe(result), "(int)7");
    }
  }
}

// A read goes through the getter, with the closure's bound context as this. ErrorNotImplemented,
// ErrorInvalidType and ErrorInvalidObject from it fall back to giving the property object itself
// with ResultOk; ErrorFail and ErrorAccessDenied pass through. IgnoreProperty skips the getter
// entirely.
TEST(CustomObjectCalls, PropertyObjectsOnRead) {
  struct Case {
    tLYNError getter;
    uint32_t flags;
    tLYNError code;
    bool yieldsGetterValue;
    int gets;
  };
  const Case cases[] = {
      {ResultOk, 0, ResultOk, true, 1},
      {ResultOk, IgnoreProperty, ResultOk, false, 0},
      {ErrorNotImplemented, 0, ResultOk, false, 1},
      {ErrorInvalidType, 0, ResultOk, false, 1},
      {ErrorInvalidObject, 0, ResultOk, false, 1},
      {ErrorFail, 0, ErrorFail, false, 1},
      {ErrorAccessDenied, 0, ErrorAccessDenied, false, 1},
  };
  for (const Case &c : cases) {
    const auto o = Own(new tLYNCustomObject);
    const auto ctx = Own(new tLYNCustomObject);
    const auto prop = Own(new TestProperty);
    prop->Stored = tLYNVariant(7);
    prop->GetAnswer = c.getter;
    Set(o.Get(), u"p", tLYNVariant(prop.Get(), ctx.Get()));
    Got g = Get(o.Get(), u"p", c.flags);
    EXPECT_EQ(g.code, c.code) << c.getter;
    EXPECT_EQ(prop->Gets, c.gets) << c.getter;
    if (c.gets) {
      EXPECT_EQ(prop->LastThis, ctx.Get());
    }
    if (c.code != ResultOk) continue;
    if (c.yieldsGetterValue) {
      EXPECT_EQ(Describe(g.value), "(int)7");
    } else {
      EXPECT_EQ(g.value.ObjectOrNull(), prop.Get()) << c.getter;
    }
  }
}

// A write goes to the setter and the member keeps the property object. The same three codes as for
// reads replace the member with the written value instead; ErrorFail passes through and leaves the
// member as it was.
TEST(CustomObjectCalls, PropertyObjectsOnWrite) {
  struct Case {
    tLYNError setter;
    uint32_t flags;
    tLYNError code;
    bool replaced;  // the member now holds the stored value instead of the property object
    int sets;
  };
  const Case cases[] = {
      {ResultOk, 0, ResultOk, false, 1},
      {ResultOk, IgnoreProperty, ResultOk, true, 0},
      {ErrorNotImplemented, 0, ResultOk, true, 1},
      {ErrorInvalidType, 0, ResultOk, true, 1},
      {ErrorInvalidObject, 0, ResultOk, true, 1},
      {ErrorFail, 0, ErrorFail, false, 1},
  };
  for (const Case &c : cases) {
    const auto o = Own(new tLYNCustomObject);
    const auto prop = Own(new TestProperty);
    prop->SetAnswer = c.setter;
    Set(o.Get(), u"p", tLYNVariant(prop.Get()));
    EXPECT_EQ(Set(o.Get(), u"p", 9, c.flags), c.code) << c.setter;
    EXPECT_EQ(prop->Sets, c.sets) << c.setter;
    // Read with IgnoreProperty to see what the member itself holds, not what the getter would
    // give.
    Got g = Get(o.Get(), u"p", IgnoreProperty);
    if (c.replaced) {
      EXPECT_EQ(Describe(g.value), "(int)9") << c.setter;
    } else {
      EXPECT_EQ(g.value.ObjectOrNull(), prop.Get()) << c.setter;
      if (c.code == ResultOk) {
        EXPECT_EQ(Describe(prop->Stored), "(int)9");
      }
    }
  }
}

// Once named by ClassInfoSetMissingName, the hook handles absent names. It gets 0 for a read or
// another value for a write, the name, and a property object with no bound this. A read takes its
// value from what the hook sets into the property, and a write hands its value over through that
// property's getter. A false answer falls back to the usual rules.
TEST(CustomObjectCalls, MissingMethodSuppliesAndStoresMembers) {
  std::vector<std::string> calls;
  const auto o = Own(new tLYNCustomObject);
  const auto missing = Own(
      new TestFunction([&](tLYNVariant *result, int32_t argc, tLYNVariant **args, iLYNDispatch2 *objthis) {
        EXPECT_EQ(argc, 3);
        EXPECT_EQ(objthis, o.Get());
        const std::string name = args[1]->AsString().ToUtf8();
        iLYNDispatch2 *prop = args[2]->ObjectOrNull();
        EXPECT_EQ(args[2]->RawClosure().ObjThis, nullptr);
        bool handled = name.rfind("virt", 0) == 0;
        if (args[0]->AsInteger() == 0) {
          calls.push_back("get " + name);
          tLYNVariant v(99);
          // Setting 99 into the given property is what makes 99 the result of the read.
          if (handled) prop->PropertySet(0, nullptr, nullptr, &v, nullptr);
        } else {
          tLYNVariant v;
          prop->PropertyGet(0, nullptr, nullptr, &v, nullptr);
          calls.push_back("set " + name + " " + Describe(v));
        }
        *result = tLYNVariant(handled);
        return ResultOk;
      }));
  Set(o.Get(), u"missing", tLYNVariant(missing.Get()));
  tLYNVariant on(u"missing");
  ASSERT_EQ(o->ClassInfo(ClassInfoSetMissingName, 0, &on), ResultOk);
  ASSERT_TRUE(o->GetCallMissing());

  EXPECT_EQ(Describe(Get(o.Get(), u"virtA").value), "(int)99");
  EXPECT_EQ(Set(o.Get(), u"virtB", 5, 0), ResultOk);
  // The count of 1 is the missing member itself; virtA and virtB were handled and never stored.
  EXPECT_EQ(CountOf(o.Get()), 1) << "a handled store creates nothing";
  EXPECT_EQ(Get(o.Get(), u"other").code, ErrorMemberNotFound);
  EXPECT_EQ(Set(o.Get(), u"other", 6, 0), ErrorMemberNotFound);
  // "set other (int)6" appears twice in the log: the hook runs for the store with flags 0 and
  // again for this one, which MemberEnsure then stores.
  EXPECT_EQ(Set(o.Get(), u"other", 6), ResultOk);  // not handled: created by MemberEnsure
  EXPECT_EQ(Describe(Get(o.Get(), u"other").value), "(int)6");
  tLYNVariant one(1), result;
  // Goes through the hook both ways: the read gives 99, OpAdd makes 100, and the write-back hands
  // 100 to the hook.
  EXPECT_EQ(o->ApplyOperation(OpAdd, u"virtC", nullptr, &result, &one, o.Get()), ResultOk);
  EXPECT_EQ(Describe(result), "(int)100");
  EXPECT_EQ(calls, (std::vector<std::string>{"get virtA", "set virtB (int)5", "get other", "set other (int)6",
                                             "set other (int)6", "get virtC", "set virtC (int)100"}));

  // An empty name turns the hook off, so the next read runs no new hook call and calls stays at 7.
  tLYNVariant off(u"");
  ASSERT_EQ(o->ClassInfo(ClassInfoSetMissingName, 0, &off), ResultOk);
  EXPECT_FALSE(o->GetCallMissing());
  EXPECT_EQ(Get(o.Get(), u"virtA").code, ErrorMemberNotFound);
  EXPECT_EQ(calls.size(), 7u);
}

// While the hook runs, a read of another absent name answers ErrorMemberNotFound without calling
// the hook again. A throw from the hook reaches the caller and leaves later reads calling the hook
// as before, three calls in all.
TEST(CustomObjectCalls, MissingMethodDoesNotRecurse) {
  std::vector<tLYNError> inner;
  bool throwNow = false;
  const auto o = Own(new tLYNCustomObject);  // declared last: its finalize still reaches the missing method
  const auto missing = Own(new TestFunction([&](tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *self) {
    inner.push_back(Get(self, u"alsoAbsent").code);
    if (throwNow) throw eLYNError(tLYNString(u"boom"));
    *result = tLYNVariant(false);
    return ResultOk;
  }));
  Set(o.Get(), u"missing", tLYNVariant(missing.Get()));
  o->SetCallMissing(true);
  EXPECT_EQ(Get(o.Get(), u"absent").code, ErrorMemberNotFound);
  EXPECT_EQ(missing->Calls, 1);
  EXPECT_EQ(inner, std::vector<tLYNError>{ErrorMemberNotFound});
  throwNow = true;
  EXPECT_THROW(Get(o.Get(), u"absent"), eLYNError);
  throwNow = false;
  EXPECT_EQ(Get(o.Get(), u"absent").code, ErrorMemberNotFound);  // the in-progress flag was cleared
  EXPECT_EQ(missing->Calls, 3);
}

// The same rules as the generic version, on a tLYNCustomObject: 5 shifted left by 2 gives 20,
// increment and decrement need no parameter, bad codes and a missing parameter are refused, and a
// null name answers ErrorInvalidType.
TEST(CustomObjectCalls, ApplyOperationOnMembers) {
  struct Case {
    const char *what;
    uint32_t flag;
    bool withParam;
    const tLYNChar *member;
    tLYNError code;
    std::string after;
  };
  const Case cases[] = {
      {"code 0", 0, true, u"n", ErrorInvalidParameter, "(int)5"},
      {"code 17", 17, true, u"n", ErrorInvalidParameter, "(int)5"},
      {"add without parameter", OpAdd, false, u"n", ErrorInvalidParameter, "(int)5"},
      {"increment without parameter", OpIncrement, false, u"n", ResultOk, "(int)6"},
      {"decrement without parameter", OpDecrement, false, u"n", ResultOk, "(int)4"},
      {"shift left", OpShiftLeft, true, u"n", ResultOk, "(int)20"},
      {"null name", OpAdd, true, nullptr, ErrorInvalidType, "(int)5"},
      {"absent member", OpIncrement, false, u"absent", ErrorMemberNotFound, "(int)5"},
  };
  for (const Case &c : cases) {
    const auto o = Own(new tLYNCustomObject);
    Set(o.Get(), u"n", 5);
    tLYNVariant two(2);
    tLYNVariant result;
    EXPECT_EQ(o->ApplyOperation(c.flag, c.member, nullptr, &result, c.withParam ? &two : nullptr, o.Get()), c.code)
        << c.what;
    EXPECT_EQ(Describe(Get(o.Get(), u"n").value), c.after) << c.what;
    if (c.code == ResultOk) {
      EXPECT_EQ(Describe(result), c.after) << c.what;
    }
  }

  // Through a property object: read by the getter, written back by the setter.
  const auto o = Own(new tLYNCustomObject);
  const auto prop = Own(new TestProperty);
  prop->Stored = tLYNVariant(10);
  Set(o.Get(), u"p", tLYNVariant(prop.Get()));
  tLYNVariant three(3), result;
  EXPECT_EQ(o->ApplyOperation(OpMultiply, u"p", nullptr, &result, &three, o.Get()), ResultOk);
  EXPECT_EQ(Describe(prop->Stored), "(int)30");
  EXPECT_EQ(Describe(result), "(int)30");
  prop->GetAnswer = ErrorFail;
  EXPECT_EQ(o->ApplyOperation(OpMultiply, u"p", nullptr, &result, &three, o.Get()), ErrorFail);
}

// With a name, the member's value is tested. Void is not even an Object. Numbers are Number and
// Object, strings String and Object, octets Octet, and an object member matches its class names
// and Object. A null name tests the object itself.
TEST(CustomObjectCalls, IsInstanceOf) {
  const auto o = Own(new tLYNCustomObject);
  const auto foo = Own(new tLYNCustomObject);
  tLYNVariant fooName(u"Foo");
  foo->ClassInfo(ClassInfoAddClassName, 0, &fooName);
  Set(o.Get(), u"void", tLYNVariant());
  Set(o.Get(), u"int", 1);
  Set(o.Get(), u"real", 1.5);
  Set(o.Get(), u"string", tLYNVariant(u"s"));
  Set(o.Get(), u"octet", tLYNVariant(reinterpret_cast<const uint8_t *>("\1"), 1));
  Set(o.Get(), u"object", tLYNVariant(foo.Get()));
  struct Case {
    const tLYNChar *member;
    const tLYNChar *classname;
    tLYNError code;
  };
  const Case cases[] = {
      {u"void", u"Object", ResultFalse},    {u"int", u"Object", ResultTrue},      {u"int", u"Number", ResultTrue},
      {u"real", u"Number", ResultTrue},     {u"int", u"String", ResultFalse},     {u"string", u"String", ResultTrue},
      {u"string", u"Object", ResultTrue},   {u"octet", u"Octet", ResultTrue},     {u"octet", u"Number", ResultFalse},
      {u"object", u"Object", ResultTrue},   {u"object", u"Foo", ResultTrue},      {u"object", u"Bar", ResultFalse},
      {u"absent", u"Object", ErrorMemberNotFound},
      {nullptr, u"Object", ResultTrue},     {nullptr, u"Foo", ResultFalse},
  };
  for (const Case &c : cases)
    EXPECT_EQ(o->IsInstanceOf(0, c.member, nullptr, c.classname, o.Get()), c.code)
        << (c.member ? tLYNString(c.member) : tLYNString(u"(self)")) << " " << tLYNString(c.classname);
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNCustomObject: enumeration

TEST(CustomObjectEnumeration, PassesNameFlagsAndValue) {
  // With flags 0 a property member is reported with its getter's value, IgnoreProperty reports the
  // property object itself, and EnumNoValue calls with two arguments and no value.
  const auto o = Own(new tLYNCustomObject);
  const auto prop = Own(new TestProperty);
  prop->Stored = tLYNVariant(7);
  Set(o.Get(), u"plain", 1);
  Set(o.Get(), u"prop", tLYNVariant(prop.Get()));
  struct Case {
    uint32_t flags;
    int32_t argc;
    std::string propValue;  // "object": the property object itself
  };
  const Case cases[] = {{0, 3, "(int)7"}, {IgnoreProperty, 3, "object"}, {EnumNoValue, 2, ""}};
  for (const Case &c : cases) {
    auto seen = Enumerate(o.Get(), c.flags);
    ASSERT_EQ(seen.size(), 2u);
    for (const Visit &v : seen) {
      EXPECT_EQ(v.argc, c.argc);
      if (c.argc == 2) continue;
      if (v.name == u"plain") {
        EXPECT_EQ(Describe(v.value), "(int)1");
      } else if (c.propValue == "object") {
        EXPECT_EQ(v.value.ObjectOrNull(), prop.Get());
      } else {
        EXPECT_EQ(Describe(v.value), c.propValue);
      }
    }
  }
}

// A false answer stops the walk, and so does a callback that answers true but returns an error: it
// is called once. A failing getter stops the walk before that member reaches the callback, but
// EnumNoValue skips the read and reports it.
TEST(CustomObjectEnumeration, StopRules) {
  const auto o = Own(new tLYNCustomObject);
  for (const tLYNChar *n : {u"a", u"b", u"c"}) Set(o.Get(), n, 1);
  EXPECT_EQ(Enumerate(o.Get(), 0, 1).size(), 1u) << "a false answer stops";

  int calls = 0;
  const auto failing = Own(new TestFunction([&](tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *) {
    ++calls;
    *result = tLYNVariant(true);
    return ErrorFail;
  }));
  tLYNVariantClosure c{failing.Get(), nullptr};
  o->EnumerateMembers(0, &c, o.Get());
  EXPECT_EQ(calls, 1) << "a failing callback stops";

  const auto p = Own(new tLYNCustomObject);
  const auto prop = Own(new TestProperty);
  prop->GetAnswer = ErrorFail;
  Set(p.Get(), u"bad", tLYNVariant(prop.Get()));
  EXPECT_TRUE(Enumerate(p.Get(), 0).empty()) << "a failing read stops before the callback";
  EXPECT_EQ(Enumerate(p.Get(), EnumNoValue).size(), 1u);
}

// Four chained names plus four others make eight members. Removing the member being visited still
// lets all eight be visited, while removing every member during the first visit ends the walk
// after it; both leave the object empty.
TEST(CustomObjectEnumeration, CallbackMayRemoveMembers) {
  const auto names = SameBucketNames(8, 4);
  struct Case {
    const char *what;
    bool removeAll;
    size_t visits;
  };
  const Case cases[] = {{"the current member", false, 8}, {"every member", true, 1}};
  for (const Case &c : cases) {
    const auto o = Own(new tLYNCustomObject);
    for (const auto &n : names) Set(o.Get(), n.c_str(), 1);
    for (const tLYNChar *n : {u"x1", u"x2", u"x3", u"x4"}) Set(o.Get(), n, 2);
    auto seen = Enumerate(o.Get(), 0, 1000, [&](const Visit &v) {
      if (!c.removeAll) {
        EXPECT_EQ(o->RemoveMember(0, v.name.c_str(), nullptr, o.Get()), ResultOk);
        return;
      }
      // A nested walk with EnumNoValue collects the names before any removal, so the removals do
      // not change the list being walked.
      std::vector<std::u16string> all = Names(Enumerate(o.Get(), EnumNoValue));
      for (const auto &n : all) o->RemoveMember(0, n.c_str(), nullptr, o.Get());
    });
    EXPECT_EQ(seen.size(), c.visits) << c.what;
    EXPECT_EQ(o->Count(), 0) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNCustomObject: class names and native parts

TEST(CustomObjectClassInfo, ClassNamesAndMethodNames) {
  // ClassInfoAddClassName appends names, and a value that is not a string throws. Names are read
  // back by index from 0, and an index out of range, negative ones included, answers ErrorFail.
  // The added names also count for IsInstanceOf on the object itself.
  const auto o = Own(new tLYNCustomObject);
  for (const tLYNChar *n : {u"Base", u"Derived"}) {
    tLYNVariant v(n);
    EXPECT_EQ(o->ClassInfo(ClassInfoAddClassName, 0, &v), ResultOk);
  }
  tLYNVariant notString(5);
  EXPECT_THROW(o->ClassInfo(ClassInfoAddClassName, 0, &notString), eLYNVariantError);
  struct Case {
    int32_t num;
    tLYNError code;
    std::string value;
  };
  const Case cases[] = {{0, ResultOk, "(string)\"Base\""}, {1, ResultOk, "(string)\"Derived\""}, {2, ErrorFail, ""},
                        {-1, ErrorFail, ""}};
  for (const Case &c : cases) {
    tLYNVariant v;
    EXPECT_EQ(o->ClassInfo(ClassInfoGetClassName, c.num, &v), c.code) << c.num;
    if (c.code == ResultOk) {
      EXPECT_EQ(Describe(v), c.value);
    }
  }
  tLYNVariant v;
  EXPECT_EQ(o->ClassInfo(ClassInfoSetSuperObject, 0, &v), ErrorNotImplemented);
  EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Derived", o.Get()), ResultTrue);
}

TEST(CustomObjectClassInfo, NativeInstanceSlots) {
  std::vector<std::string> log;
  {
    const auto o = Own(new tLYNCustomObject);
    std::vector<iLYNNativeInstance *> parts;
    for (int i = 0; i < 4; ++i) {
      iLYNNativeInstance *p = new LoggingInstance(log, std::to_string(i));
      parts.push_back(p);
      // Ids 10 to 13 fill the four slots; only registration ties the part to the object.
      EXPECT_EQ(o->NativeInstanceAccess(NativeInstanceRegister, 10 + i, &p), ResultOk);
    }
    auto *extra = new LoggingInstance(log, "extra");
    iLYNNativeInstance *p = extra;
    // A failed registration leaves the part with the caller, which is why extra is destroyed by
    // hand.
    EXPECT_EQ(o->NativeInstanceAccess(NativeInstanceRegister, 20, &p), ErrorFail) << "only four slots";
    extra->DestroyInstance();

    for (int i = 0; i < 4; ++i) {
      iLYNNativeInstance *found = nullptr;
      EXPECT_EQ(o->NativeInstanceAccess(NativeInstanceGet, 10 + i, &found), ResultOk);
      EXPECT_EQ(found, parts[static_cast<size_t>(i)]);
    }
    iLYNNativeInstance *found = nullptr;
    EXPECT_EQ(o->NativeInstanceAccess(NativeInstanceGet, 99, &found), ErrorFail);
    // An operation value outside register and get answers ErrorNotImplemented.
    EXPECT_EQ(o->NativeInstanceAccess(3, 10, &found), ErrorNotImplemented);
    // Cleared so that the expectation below covers only what the object's release does.
    log.clear();
  }
  // Releasing the object invalidates all four parts in reverse order first, and only then destroys
  // them in reverse order.
  EXPECT_EQ(log, (std::vector<std::string>{"invalidate 3", "invalidate 2", "invalidate 1", "invalidate 0",
                                           "destroy 3", "destroy 2", "destroy 1", "destroy 0"}));
}

TEST(CustomObjectFactory, CreatesAnOrdinaryObject) {
  // Returns a plain tLYNCustomObject holding one reference, with the default 8 buckets; the
  // Release below brings it to 0.
  iLYNDispatch2 *o = LYNCreateCustomObject();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(static_cast<tLYNCustomObject *>(o)->TableSize(), 8u);
  EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Object", o), ResultTrue);
  EXPECT_EQ(o->Release(), 0u);
}

}  // namespace
