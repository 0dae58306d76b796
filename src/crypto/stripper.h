// Stripper: the byte filter that drops the marker runs of key and signature texts. It counts "-" bytes:
// from a first "-" it drops every byte up to and including the L-th "-" (L, the dash limit, is its one
// parameter), then passes bytes through again until the next "-". Its state carries over from one piece of
// input to the next. With L = 10 it removes a key text's marker lines (five dashes on each side of the
// label), with L = 5 a signature text's header line.
#pragma once
#include <string>
#include <string_view>

class Stripper {
 public:
  explicit Stripper(unsigned dashlimit) : Limit_(dashlimit ? dashlimit : 1) {}

  // Appends the bytes of `in` that pass to `out`.
  void put(std::string_view in, std::string &out);

 private:
  unsigned Limit_;
  unsigned Dashes_ = 0;  // dashes dropped in the current run; 0 outside a run
};
