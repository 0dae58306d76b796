// tLYNArgumentList: the argument list of a call instruction, as the pointer array a callee receives.
// Pointers to at most LYNArgumentBufferSize arguments live in a fixed buffer; longer lists are allocated
// for the call; spread items are copied and owned by the list. A list is built for one call and reset
// when the call ends; a script call run in the interpreter's own loop keeps it in its call record, since
// the callee reads the pointers (forwarded and unnamed arguments) for as long as it runs.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "vm/vm_operands.h"

namespace lynvm {

constexpr size_t LYNArgumentBufferSize = 20;

class tLYNArgumentList {
 public:
  tLYNArgumentList() = default;
  ~tLYNArgumentList() { delete[] Heap_; }
  tLYNArgumentList(const tLYNArgumentList &) = delete;
  tLYNArgumentList &operator=(const tLYNArgumentList &) = delete;

  // Builds the list that starts at its count word `list`; `rb` is the caller's register 0, `callerargs`
  // and `callercount` the caller's own arguments (forwarded and unnamed forms).
  void Build(const tLYNVMCode *list, char *rb, tLYNVariant **callerargs, int32_t callercount, int32_t unnamedbase) {
    const int32_t count = list[0];
    if (count >= 0) {
      Words = 1 + count;
      Count = count;
      Values = Buffer(static_cast<size_t>(count), static_cast<size_t>(count) <= LYNArgumentBufferSize);
      for (int32_t i = 0; i < count; ++i) Values[i] = reinterpret_cast<tLYNVariant *>(rb + list[1 + i]);
    } else if (count == VMArgsForward) {
      Words = 1;
      Count = callercount;
      Values = callerargs;
    } else if (count == VMArgsExpanded) {
      Expand(list, rb, callerargs, callercount, unnamedbase);
    } else {
      RaiseInvalidCode();
    }
  }
  // Frees what the last list allocated; spread copies are released here.
  void Reset() {
    if (Heap_) {
      delete[] Heap_;
      Heap_ = nullptr;
    }
    if (Spread_) Spread_.reset();
  }

  tLYNVariant **Values = nullptr;
  int32_t Count = 0;
  int32_t Words = 0;  // words of the list, the count word included

 private:
  tLYNVariant **Buffer(size_t n, bool fits) {
    if (fits) return Fixed_;
    Heap_ = new tLYNVariant *[n];
    return Heap_;
  }

  // An expanded list: (kind, register) entries; the unnamed arguments are the caller's from the context's
  // unnamed-argument base on.
  void Expand(const tLYNVMCode *list, char *rb, tLYNVariant **callerargs, int32_t callercount, int32_t unnamedbase);

  tLYNVariant *Fixed_[LYNArgumentBufferSize];
  tLYNVariant **Heap_ = nullptr;
  // Copies of spread items, alive for the call, and the number each entry gave (expanded lists only).
  struct tSpread {
    std::vector<tLYNVariant> Items;
    std::vector<size_t> Counts;
  };
  std::unique_ptr<tSpread> Spread_;
};

}  // namespace lynvm
