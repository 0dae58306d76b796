// The RegExp class: regular expressions compiled and searched by Oniguruma (Perl syntax), on the
// engine's own UTF-16 strings searched in place as UTF-16LE.
//
// Pieces:
//   tLYNRegExpProgram  one compiled expression. Instances share it through std::shared_ptr, so a search
//                      that runs script code between matches (a replacement function) keeps its program
//                      even when that code recompiles or drops the RegExp.
//   tLYNRegExpTarget   a text prepared for searching: the string's own code units, or a copy when the
//                      text holds a lead surrogate without its trail (Oniguruma would read such a lead as
//                      the first half of a four-byte character, past the trail it lacks).
//   tLYNRegExpMatch    the positions of one search (an Oniguruma region) with the search limits.
//   tLYNNI_RegExp      the native part of an instance: program, flags, start and the last-match state.
//   tLYNNC_RegExp      the class object, registered as the global "RegExp" by the RegExp module; it
//                      holds the class-wide `last` (one reference to the RegExp that last ran exec/test).
//
// Runaway searches: every search runs under Oniguruma's retry limits, LYNRegExpRetryLimit(n) for a
// search over n characters, in one start position and summed over all of them; a search that reaches
// it ends with an engine error instead of backtracking for hours.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/native_class.h"

// Flag value every flag text starts from: Oniguruma's FIND_NOT_EMPTY (an empty match is never
// reported) and CAPTURE_GROUP.
constexpr uint32_t LYNRegExpDefaultFlags = 288;
// The global flag; only the low 12 bits are Oniguruma options.
constexpr uint32_t LYNRegExpGlobalFlag = 0x80000000u;
constexpr uint32_t LYNRegExpOptionMask = 0xFFFu;

// Flags from a flag text read up to its end or its first "/": "g" global, "i" ignore case, every
// other character ignored.
uint32_t LYNParseRegExpFlags(std::u16string_view text);

// The retry limit of a search over `n` characters: never below ten million steps, and sixteen steps
// per character above that, so ordinary patterns over long texts keep their room.
unsigned long LYNRegExpRetryLimit(size_t n);

// The class id of "RegExp".
int32_t LYNGetRegExpClassID();

class tLYNRegExpProgram {
 public:
  // Compiles `pattern` with the options in the low 12 bits of `flags`; raises an engine error with
  // Oniguruma's message when the pattern does not compile.
  static std::shared_ptr<const tLYNRegExpProgram> Compile(std::u16string_view pattern, uint32_t flags);
  ~tLYNRegExpProgram();
  tLYNRegExpProgram(const tLYNRegExpProgram &) = delete;
  tLYNRegExpProgram &operator=(const tLYNRegExpProgram &) = delete;

  void *Regex() const { return Regex_; }

 private:
  explicit tLYNRegExpProgram(void *regex) : Regex_(regex) {}
  void *Regex_;  // OnigRegex, owned
};

class tLYNRegExpTarget {
 public:
  explicit tLYNRegExpTarget(const tLYNString &text);
  // The code units searched (the string's own unless a copy was needed) and their count.
  const tLYNChar *Units() const { return Units_; }
  size_t Length() const { return Length_; }
  // The text itself, for the pieces handed back to scripts.
  const tLYNString &Text() const { return Text_; }
  const tLYNChar *TextUnits() const { return Text_.c_str(); }

 private:
  tLYNString Text_;
  std::u16string Copy_;
  const tLYNChar *Units_;
  size_t Length_;
};

class tLYNRegExpMatch {
 public:
  tLYNRegExpMatch();
  ~tLYNRegExpMatch();
  tLYNRegExpMatch(const tLYNRegExpMatch &) = delete;
  tLYNRegExpMatch &operator=(const tLYNRegExpMatch &) = delete;

  // Searches the target from character `start` to its end (no match when start >= its length).
  // `method` names the RegExp method in the error raised when the search reaches its retry limit.
  bool Search(const tLYNRegExpProgram &program, const tLYNRegExpTarget &target, size_t start,
              const tLYNChar *method);

  // The groups of the last successful search; positions in characters, -1 for a group that did not
  // take part.
  int32_t GroupCount() const;
  int64_t Begin(int32_t group) const;
  int64_t End(int32_t group) const;

 private:
  void *Region_;  // OnigRegion, owned
  void *Param_;   // OnigMatchParam, owned
};

// A new RegExp class object with one reference (the RegExp module stores it as the global "RegExp").
iLYNDispatch2 *LYNCreateRegExpClass();
