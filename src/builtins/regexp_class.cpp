// The RegExp class: compiled programs, prepared targets and searches on Oniguruma, the native part
// with the last-match state, and the class object with the script-visible members.
#include "builtins/regexp_class.h"

#include <algorithm>
#include <new>

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "engine/string_batch.h"
#include "platform/native_stack.h"

// Last: Oniguruma's header defines the macros P_ and PV_, names our headers use.
#include <oniguruma.h>
#undef P_
#undef PV_

namespace {

constexpr size_t kUnitBytes = sizeof(tLYNChar);  // UTF-16LE: two bytes per code unit

void InitOniguruma() {
  static const bool done = [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF16_LE};
    onig_initialize(encodings, 1);
    return true;
  }();
  (void)done;
}

// Oniguruma's message for an error code (ASCII text).
tLYNString OnigMessage(int code, OnigErrorInfo *info) {
  OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN + 1];
  const int len = info ? onig_error_code_to_str(buf, code, info) : onig_error_code_to_str(buf, code);
  std::u16string text;
  for (int i = 0; i < len; ++i) text.push_back(static_cast<tLYNChar>(buf[i]));
  return tLYNString(std::u16string_view(text));
}

const OnigUChar *Bytes(const tLYNChar *units) { return reinterpret_cast<const OnigUChar *>(units); }

}  // namespace

uint32_t LYNParseRegExpFlags(std::u16string_view text) {
  uint32_t flags = LYNRegExpDefaultFlags;
  for (const tLYNChar c : text) {
    if (c == u'/') break;
    if (c == u'g') flags |= LYNRegExpGlobalFlag;
    else if (c == u'i') flags |= ONIG_OPTION_IGNORECASE;
  }
  return flags;
}

unsigned long LYNRegExpRetryLimit(size_t n) {
  constexpr unsigned long kBase = 10'000'000;
  constexpr unsigned long kPerChar = 16;
  const unsigned long scaled = n > (~0UL - kBase) / kPerChar ? ~0UL : kBase + kPerChar * n;
  return std::max(kBase, scaled);
}

int32_t LYNGetRegExpClassID() {
  static const int32_t id = LYNRegisterNativeClass(u"RegExp");
  return id;
}

// ---------------------------------------------------------------------------------------------------
// tLYNRegExpProgram

std::shared_ptr<const tLYNRegExpProgram> tLYNRegExpProgram::Compile(std::u16string_view pattern, uint32_t flags) {
  InitOniguruma();
  static const tLYNChar kEmpty[1] = {0};
  const tLYNChar *units = pattern.empty() ? kEmpty : pattern.data();
  // Oniguruma parses and compiles nested groups by recursion on this thread's stack: the nesting it
  // accepts (its own limit at most) shrinks with the room left, so a pattern compiled deep inside
  // script recursion ends with its "parse depth limit over" instead of overrunning the stack.
  constexpr size_t kStackPerLevel = 4096;
  const size_t left = LYNNativeStackLeft();
  const size_t room = left > LYNNativeStackReserve() ? left - LYNNativeStackReserve() : 0;
  onig_set_parse_depth_limit(static_cast<unsigned int>(std::clamp<size_t>(room / kStackPerLevel, 1, 4096)));
  OnigRegex regex = nullptr;
  OnigErrorInfo info{};
  const int r = onig_new(&regex, Bytes(units), Bytes(units + pattern.size()), flags & LYNRegExpOptionMask,
                         ONIG_ENCODING_UTF16_LE, ONIG_SYNTAX_PERL, &info);
  if (r == ONIGERR_MEMORY) throw std::bad_alloc();
  if (r != ONIG_NORMAL) RaiseError(OnigMessage(r, &info));
  try {
    return std::shared_ptr<const tLYNRegExpProgram>(new tLYNRegExpProgram(regex));
  } catch (...) {
    onig_free(regex);
    throw;
  }
}

tLYNRegExpProgram::~tLYNRegExpProgram() { onig_free(static_cast<OnigRegex>(Regex_)); }

// ---------------------------------------------------------------------------------------------------
// tLYNRegExpTarget

tLYNRegExpTarget::tLYNRegExpTarget(const tLYNString &text)
    : Text_(text), Units_(Text_.c_str()), Length_(Text_.Length()) {
  // A lead surrogate without its trail becomes U+FFFD in a copy; every other unit, lone trails (the
  // U+DC80+byte of undecodable input) included, is searched as it stands. Positions stay the same.
  const tLYNChar *s = Units_;
  for (size_t i = 0; i < Length_; ++i) {
    if ((s[i] & 0xFC00) != 0xD800) continue;
    if (i + 1 < Length_ && (s[i + 1] & 0xFC00) == 0xDC00) {
      ++i;
      continue;
    }
    if (Copy_.empty()) Copy_.assign(s, Length_);
    Copy_[i] = 0xFFFD;
  }
  if (!Copy_.empty()) Units_ = Copy_.data();
}

// ---------------------------------------------------------------------------------------------------
// tLYNRegExpMatch

tLYNRegExpMatch::tLYNRegExpMatch() : Region_(onig_region_new()), Param_(onig_new_match_param()) {
  if (!Region_ || !Param_) {
    if (Region_) onig_region_free(static_cast<OnigRegion *>(Region_), 1);
    if (Param_) onig_free_match_param(static_cast<OnigMatchParam *>(Param_));
    throw std::bad_alloc();
  }
}

tLYNRegExpMatch::~tLYNRegExpMatch() {
  onig_region_free(static_cast<OnigRegion *>(Region_), 1);
  onig_free_match_param(static_cast<OnigMatchParam *>(Param_));
}

bool tLYNRegExpMatch::Search(const tLYNRegExpProgram &program, const tLYNRegExpTarget &target, size_t start,
                             const tLYNChar *method) {
  const size_t n = target.Length();
  if (start >= n) return false;
  auto *param = static_cast<OnigMatchParam *>(Param_);
  const unsigned long limit = LYNRegExpRetryLimit(n - start);
  onig_set_retry_limit_in_match_of_match_param(param, limit);
  onig_set_retry_limit_in_search_of_match_param(param, limit);
  const OnigUChar *str = Bytes(target.Units());
  const OnigUChar *end = str + n * kUnitBytes;
  const int r = onig_search_with_param(static_cast<OnigRegex>(program.Regex()), str, end, str + start * kUnitBytes,
                                       end, static_cast<OnigRegion *>(Region_), ONIG_OPTION_NONE, param);
  if (r >= 0) return true;
  if (r == ONIG_MISMATCH) return false;
  if (r == ONIGERR_MEMORY) throw std::bad_alloc();
  RaiseError(tLYNString(u"RegExp.") + method + u": the search was stopped: " + OnigMessage(r, nullptr));
}

int32_t tLYNRegExpMatch::GroupCount() const { return static_cast<OnigRegion *>(Region_)->num_regs; }

int64_t tLYNRegExpMatch::Begin(int32_t group) const {
  const int b = static_cast<OnigRegion *>(Region_)->beg[group];
  return b < 0 ? -1 : b / static_cast<int>(kUnitBytes);
}

int64_t tLYNRegExpMatch::End(int32_t group) const {
  const int e = static_cast<OnigRegion *>(Region_)->end[group];
  return e < 0 ? -1 : e / static_cast<int>(kUnitBytes);
}

namespace {

// ---------------------------------------------------------------------------------------------------
// Pieces of a target handed back to scripts

tLYNString Piece(const tLYNRegExpTarget &t, int64_t from, int64_t to) {
  if (from < 0 || to <= from) return tLYNString();
  return tLYNString(t.TextUnits() + from, static_cast<size_t>(to - from));
}

// The match array: item i is the text of group i, empty for a group that did not take part; an empty
// Array when there is no match.
tLYNVariant MatchArray(const tLYNRegExpMatch *m, const tLYNRegExpTarget &t) {
  tLYNVariant value = LYNCreateArrayValue();
  if (!m) return value;
  tLYNArrayNI *ni = LYNGetArrayNI(value.RawObject());
  const int32_t k = m->GroupCount();
  ni->Reserve(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) ni->AddString(Piece(t, m->Begin(i), m->End(i)));
  return value;
}

// ---------------------------------------------------------------------------------------------------
// The native part

class tLYNNI_RegExp final : public tLYNNativeInstance {
 public:
  // With at least one argument: compiles like `compile`.
  tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) override {
    if (numparams >= 1) Compile(param[0], numparams >= 2 ? param[1] : nullptr);
    return ResultOk;
  }
  // Drops what the part holds of other objects, so no cycle outlives finalisation.
  void InvalidateInstance() override {
    Matches_.Clear();
    Target_.reset();
  }

  // `compile`: an empty pattern becomes "(?:)"; flags parsed when given, else the default.
  void Compile(const tLYNVariant *pattern, const tLYNVariant *flags) {
    tLYNString text = pattern ? pattern->AsString() : tLYNString();
    if (text.IsEmpty()) text = u"(?:)";
    const uint32_t f =
        flags && !flags->IsVoid() ? LYNParseRegExpFlags(flags->AsString().View()) : LYNRegExpDefaultFlags;
    CompileText(text.View(), f);
  }
  // Discards the previous program, compiles, then stores the flags.
  void CompileText(std::u16string_view pattern, uint32_t flags) {
    Program_.reset();
    Program_ = tLYNRegExpProgram::Compile(pattern, flags);
    Flags_ = flags;
  }

  const std::shared_ptr<const tLYNRegExpProgram> &Program() const { return Program_; }
  bool IsGlobal() const { return (Flags_ & LYNRegExpGlobalFlag) != 0; }

  // The target prepared for `text`, kept while the same text is searched again (a global exec loop).
  std::shared_ptr<const tLYNRegExpTarget> TargetFor(const tLYNString &text) {
    if (!Target_ || Target_->Text().Body() != text.Body()) Target_ = std::make_shared<tLYNRegExpTarget>(text);
    return Target_;
  }

  // exec and test: the search from `start` and the state it leaves; true on a match.
  bool Run(const tLYNString &text, const tLYNChar *method) {
    const std::shared_ptr<const tLYNRegExpTarget> target = TargetFor(text);
    const size_t n = target->Length();
    const size_t s = static_cast<size_t>(std::max<int64_t>(Start_, 0));
    tLYNRegExpMatch m;
    const bool found = Program_ && m.Search(*Program_, *target, s, method);
    Matches_ = MatchArray(found ? &m : nullptr, *target);
    Input_ = text;
    if (!found) {
      Index_ = LastIndex_ = Start_;
      LastMatch_ = LastParen_ = tLYNString();
      LeftContext_ = Piece(*target, 0, static_cast<int64_t>(std::min(s, n)));
      return false;
    }
    const int32_t k = m.GroupCount();
    Index_ = m.Begin(0);
    LastIndex_ = 0;
    for (int32_t i = 0; i < k; ++i) LastIndex_ = std::max(LastIndex_, m.End(i));
    LastMatch_ = Piece(*target, m.Begin(0), m.End(0));
    LastParen_ = Piece(*target, m.Begin(k - 1), m.End(k - 1));
    LeftContext_ = Piece(*target, 0, Index_);
    RightContext_ = Piece(*target, LastIndex_, static_cast<int64_t>(n));
    if (IsGlobal()) Start_ = LastIndex_;
    return true;
  }

  tLYNVariant Matches_;
  int64_t Start_ = 0;
  int64_t Index_ = 0;
  tLYNString Input_;
  int64_t LastIndex_ = 0;
  tLYNString LastMatch_, LastParen_, LeftContext_, RightContext_;

 private:
  ~tLYNNI_RegExp() override = default;

  std::shared_ptr<const tLYNRegExpProgram> Program_;
  uint32_t Flags_ = LYNRegExpDefaultFlags;
  std::shared_ptr<const tLYNRegExpTarget> Target_;
};

// ---------------------------------------------------------------------------------------------------
// The class object and the class-wide state

class tLYNNC_RegExp;
// The class object whose `last` the searches set: the latest one made that still lives (one engine
// runs at a time; the class object is the engine's global "RegExp").
tLYNNC_RegExp *gCurrentClass = nullptr;

tLYNNI_RegExp *PartOf(iLYNDispatch2 *objthis) {
  return LYNGetNativeInstance<tLYNNI_RegExp>(objthis, LYNGetRegExpClassID());
}

#define LYN_REGEXP_PART(ni)                  \
  tLYNNI_RegExp *ni = PartOf(objthis);       \
  if (!ni) return ErrorNativeClassCrash

void SetLast(iLYNDispatch2 *objthis);

tLYNError RegExpConstruct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  return LYNInitNativeInstance(LYNGetRegExpClassID(), numparams, param, objthis);
}

tLYNError RegExpCompile(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  ni->Compile(param[0], numparams >= 2 ? param[1] : nullptr);
  return ResultOk;
}

// The literal form "//" flags "/" pattern.
tLYNError RegExpCompileLiteral(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams != 1) return ErrorBadParameterCount;
  const tLYNString text = param[0]->AsString();
  const std::u16string_view v = text.View();
  if (v.size() < 2 || v[0] != u'/' || v[1] != u'/') return ErrorFail;
  const size_t slash = v.find(u'/', 2);
  if (slash == std::u16string_view::npos) return ErrorFail;
  ni->CompileText(v.substr(slash + 1), LYNParseRegExpFlags(v.substr(2, slash - 2)));
  return ResultOk;
}

tLYNError RegExpExec(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  const tLYNObjectRef hold(objthis);
  ni->Run(param[0]->AsString(), u"exec");
  SetLast(objthis);
  if (result) *result = ni->Matches_;
  return ResultOk;
}

tLYNError RegExpTest(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  const tLYNObjectRef hold(objthis);
  const bool found = ni->Run(param[0]->AsString(), u"test");
  SetLast(objthis);
  if (result) *result = tLYNVariant(int64_t{found ? 1 : 0});
  return ResultOk;
}

// The search and its match array only; nothing of the instance changes.
tLYNError RegExpMatch(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  if (!result) return ResultOk;
  const std::shared_ptr<const tLYNRegExpProgram> program = ni->Program();
  const tLYNRegExpTarget target(param[0]->AsString());
  tLYNRegExpMatch m;
  const bool found = program && m.Search(*program, target, static_cast<size_t>(std::max<int64_t>(ni->Start_, 0)),
                                         u"match");
  *result = MatchArray(found ? &m : nullptr, target);
  return ResultOk;
}

// From position 0 regardless of `start`; the instance state is not used or changed. A replacement
// function runs script code between the searches: the program, the target and the RegExp itself are
// held for the whole call, whatever that code does to them.
tLYNError RegExpReplace(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams < 2) return ErrorBadParameterCount;
  const tLYNObjectRef hold(objthis);
  const std::shared_ptr<const tLYNRegExpProgram> program = ni->Program();
  const bool global = ni->IsGlobal();
  const tLYNRegExpTarget target(param[0]->AsString());
  const tLYNVariant replacement(*param[1]);
  const bool byFunction = replacement.IsObject();
  const tLYNString fixed = byFunction ? tLYNString() : replacement.AsString();
  if (byFunction && !replacement.RawObject()) LYNThrowNullAccess();

  tLYNRegExpMatch m;
  if (!program || !m.Search(*program, target, 0, u"replace")) {
    if (result) *result = target.Text();
    return ResultOk;
  }
  const tLYNChar *units = target.TextUnits();
  const size_t n = target.Length();
  std::u16string out;
  size_t pos = 0;
  for (;;) {
    // Empty matches are never reported, so every match ends past the position searched from; the
    // guards keep the loop finite and the pieces in order even so.
    const size_t b = std::max(pos, static_cast<size_t>(m.Begin(0)));
    const size_t e = std::max(b, static_cast<size_t>(m.End(0)));
    out.append(units + pos, b - pos);
    if (byFunction) {
      tLYNVariant groups = MatchArray(&m, target);
      tLYNVariant *args[1] = {&groups};
      tLYNVariant answer;
      const tLYNVariantClosure &c = replacement.RawClosure();
      if (LYNFailed(c.Object->FuncCall(0, nullptr, nullptr, &answer, 1, args, c.SelectThis(objthis)))) {
        if (result) *result = tLYNString(std::u16string_view(out));
        return ResultOk;
      }
      out += answer.AsString().View();
    } else {
      out += fixed.View();
    }
    const size_t next = e > pos ? e : pos + 1;
    pos = e;
    if (!global || !m.Search(*program, target, next, u"replace")) break;
  }
  out.append(units + pos, n - pos);
  if (result) *result = tLYNString(std::u16string_view(out));
  return ResultOk;
}

// (target, reserved, purgeEmpty, destination): the pieces between the matches; captured groups are
// not added, and `start`, the global flag and the instance state are not used.
tLYNError RegExpSplit(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  const bool purge = numparams >= 3 && param[2] && static_cast<bool>(*param[2]);
  tLYNVariant destination;
  if (numparams >= 4 && param[3] && param[3]->IsObject() && LYNGetArrayNI(param[3]->RawObject()))
    destination = tLYNVariant(param[3]->RawObject(), param[3]->RawObject());
  else
    destination = LYNCreateArrayValue();
  tLYNArrayNI *array = LYNGetArrayNI(destination.RawObject());
  array->Clear();
  if (!array->IsValid()) return ErrorInvalidObject;

  const std::shared_ptr<const tLYNRegExpProgram> program = ni->Program();
  const tLYNRegExpTarget target(param[0]->AsString());
  const tLYNChar *units = target.TextUnits();
  const size_t n = target.Length();
  tLYNRegExpMatch m;
  if (!program || !m.Search(*program, target, 0, u"split")) {
    array->AddString(target.Text());
  } else {
    tLYNStringBatch batch;
    size_t pos = 0;
    do {
      const size_t b = std::max(pos, static_cast<size_t>(m.Begin(0)));
      const size_t e = std::max(b, static_cast<size_t>(m.End(0)));
      if (!(purge && b == pos)) array->AddString(batch, units + pos, b - pos);
      pos = e > pos ? e : pos + 1;
    } while (m.Search(*program, target, pos, u"split"));
    if (pos > n) pos = n;
    if (!(purge && pos == n)) array->AddString(batch, units + pos, n - pos);
  }
  if (result) *result = destination;
  return ResultOk;
}

// Properties of the last search.
#define LYN_REGEXP_GETTER(function, expression)                           \
  tLYNError function(tLYNVariant *result, iLYNDispatch2 *objthis) {      \
    LYN_REGEXP_PART(ni);                                                  \
    *result = expression;                                                 \
    return ResultOk;                                                      \
  }
LYN_REGEXP_GETTER(GetMatches, ni->Matches_)
LYN_REGEXP_GETTER(GetStart, tLYNVariant(ni->Start_))
LYN_REGEXP_GETTER(GetIndex, tLYNVariant(ni->Index_))
LYN_REGEXP_GETTER(GetLastIndex, tLYNVariant(ni->LastIndex_))
LYN_REGEXP_GETTER(GetInput, tLYNVariant(ni->Input_))
LYN_REGEXP_GETTER(GetLastMatch, tLYNVariant(ni->LastMatch_))
LYN_REGEXP_GETTER(GetLastParen, tLYNVariant(ni->LastParen_))
LYN_REGEXP_GETTER(GetLeftContext, tLYNVariant(ni->LeftContext_))
LYN_REGEXP_GETTER(GetRightContext, tLYNVariant(ni->RightContext_))
#undef LYN_REGEXP_GETTER

tLYNError SetStart(const tLYNVariant *param, iLYNDispatch2 *objthis) {
  LYN_REGEXP_PART(ni);
  ni->Start_ = param->AsInteger();
  return ResultOk;
}

tLYNError GetLast(tLYNVariant *result, iLYNDispatch2 *objthis);

class tLYNNC_RegExp final : public tLYNNativeClass {
 public:
  tLYNNC_RegExp() : tLYNNativeClass(u"RegExp") {
    LYNNativeClassRegisterNCM(this, u"RegExp", LYNCreateNativeClassConstructor(RegExpConstruct), u"RegExp",
                              nitMethod, 0);
    Method(u"compile", RegExpCompile);
    Method(u"_compile", RegExpCompileLiteral);
    Method(u"test", RegExpTest);
    Method(u"match", RegExpMatch);
    Method(u"exec", RegExpExec);
    Method(u"replace", RegExpReplace);
    Method(u"split", RegExpSplit);
    Property(u"matches", GetMatches);
    LYNNativeClassRegisterNCM(this, u"start", LYNCreateNativeClassProperty(GetStart, SetStart), u"RegExp",
                              nitProperty, 0);
    Property(u"index", GetIndex);
    Property(u"lastIndex", GetLastIndex);
    Property(u"input", GetInput);
    Property(u"lastMatch", GetLastMatch);
    Property(u"lastParen", GetLastParen);
    Property(u"leftContext", GetLeftContext);
    Property(u"rightContext", GetRightContext);
    LYNNativeClassRegisterNCM(this, u"last", LYNCreateNativeClassProperty(GetLast, nullptr), u"RegExp", nitProperty,
                              StaticMember);
    gCurrentClass = this;
  }
  ~tLYNNC_RegExp() override {
    if (gCurrentClass == this) gCurrentClass = nullptr;
  }

  // Finalising the class drops `last`, so a RegExp that refers back to its class forms no lasting cycle.
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    if (!membername) Last_.Clear();
    return tLYNNativeClass::Invalidate(flag, membername, hint, objthis);
  }

  iLYNNativeInstance *MakeNativePart() override { return new tLYNNI_RegExp(); }

  tLYNVariant Last_;

 private:
  void Method(const tLYNChar *name, tLYNNativeClassMethodCallback callback) {
    LYNNativeClassRegisterNCM(this, name, LYNCreateNativeClassMethod(callback), u"RegExp", nitMethod, 0);
  }
  void Property(const tLYNChar *name, tLYNNativeClassPropertyGetCallback get) {
    LYNNativeClassRegisterNCM(this, name, LYNCreateNativeClassProperty(get, nullptr), u"RegExp", nitProperty, 0);
  }
};

void SetLast(iLYNDispatch2 *objthis) {
  if (gCurrentClass) gCurrentClass->Last_ = tLYNVariant(objthis, objthis);
}

tLYNError GetLast(tLYNVariant *result, iLYNDispatch2 *objthis) {
  auto *cls = dynamic_cast<tLYNNC_RegExp *>(objthis);
  if (!cls) cls = gCurrentClass;
  *result = cls ? cls->Last_ : tLYNVariant();
  return ResultOk;
}

}  // namespace

iLYNDispatch2 *LYNCreateRegExpClass() { return new tLYNNC_RegExp(); }
