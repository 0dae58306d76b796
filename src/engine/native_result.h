// tLYNResult<T>: what a typed native function answers when it can fail with an interface code instead
// of raising: a value of T, or a failure code (one of the negative codes of lyn_types.h). The binder
// (host/simple_binder.h) stores the value as the call's result, or hands the code to the caller
// unchanged, exactly as a raw shape's own `return ErrorFail;` would.
//
//   tLYNResult<bool> Module::linkModule(tLYNString name) {
//     if (!engine()) return tLYNFailure{ErrorFail};   // the caller gets ErrorFail, no result
//     return engine()->linkModule(name, 0);           // the result is integer 1 or 0
//   }
//   tLYNResult<void> Module::doCompact();               // success: `return {};`
//
// A bare code is a value, not a failure: `return ErrorFail;` from a tLYNResult<int32_t> function
// answers the integer -1. Failures are always spelled tLYNFailure{code}.
#pragma once
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/lyn_types.h"

// A failure answer; `Code` is negative.
struct tLYNFailure {
  tLYNError Code;
};

template <class T>
class tLYNResult {
 public:
  tLYNResult(T value) : Value_(std::move(value)) {}  // NOLINT: a plain value is the success answer
  tLYNResult(tLYNFailure failure) : Code_(failure.Code) {}  // NOLINT

  bool Failed() const { return LYNFailed(Code_); }
  // ResultOk on success, else the failure code.
  tLYNError Code() const { return Code_; }
  // The value of a success.
  T &Value() { return *Value_; }
  const T &Value() const { return *Value_; }

 private:
  tLYNError Code_ = ResultOk;
  std::optional<T> Value_;
};

// A function with nothing to answer but success or a failure code.
template <>
class tLYNResult<void> {
 public:
  tLYNResult() = default;
  tLYNResult(tLYNFailure failure) : Code_(failure.Code) {}  // NOLINT

  bool Failed() const { return LYNFailed(Code_); }
  tLYNError Code() const { return Code_; }

 private:
  tLYNError Code_ = ResultOk;
};

template <class T>
struct tLYNIsResult : std::false_type {};
template <class T>
struct tLYNIsResult<tLYNResult<T>> : std::true_type {};
