/*
 * Counts dashes to drop marker runs: from the first "-" every byte is dropped until Limit_ dashes
 * have been seen, and Dashes_ keeps the run open across calls.
 */
#include "crypto/stripper.h"

void Stripper::put(std::string_view in, std::string &out) {
  for (const char c : in) {
    if (c == '-') {
      if (++Dashes_ == Limit_) Dashes_ = 0;
    } else if (Dashes_ == 0) {
      out += c;
    }
  }
}
