#include "bytecode/code_verifier.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "bytecode/code_words.h"
#include "vm/opcodes.h"

namespace {

// Register -2, the this-proxy, lives on the native stack of its frame: it may only be the object that a
// member operation or member call works on, never a value that could be stored or captured. Answers the
// word (counted from the opcode) that may name it, 0 for none; the table is made once from the mnemonics.
int32_t ProxyOperandOf(int32_t op) {
  static const std::array<uint8_t, VM_OPCODE_COUNT> table = [] {
    std::array<uint8_t, VM_OPCODE_COUNT> t{};
    for (int32_t i = 0; i < VM_OPCODE_COUNT; ++i) {
      const std::string_view m = LYNVMOpTable[i].Mnemonic;
      const bool member = m.size() > 2 && (m.substr(m.size() - 2) == "pd" || m.substr(m.size() - 2) == "pi");
      if (m == "spd" || m == "spde" || m == "spdeh" || m == "spds" || m == "spi" || m == "spie" || m == "spis")
        t[static_cast<size_t>(i)] = 1;
      else if (m == "calld" || m == "calli" || m == "gpd" || m == "gpi" || m == "gpds" || m == "gpis" ||
               m == "typeofd" || m == "typeofi" || m == "deld" || m == "deli" || member)  // incpd, addpi, ...
        t[static_cast<size_t>(i)] = 2;
    }
    return t;
  }();
  return table[static_cast<size_t>(op)];
}

bool CheckOperands(const std::vector<int32_t> &code, const std::vector<uint8_t> &kinds, const tLYNCodeLimits &lim) {
  const auto size = static_cast<int64_t>(code.size());
  int64_t insn = 0, proxyat = 0;
  for (int64_t p = 0; p < size; ++p) {
    const int32_t w = code[static_cast<size_t>(p)];
    switch (kinds[static_cast<size_t>(p)]) {
      case cwOpcode:
        insn = p;
        proxyat = p + ProxyOperandOf(w);
        if (w == VM_CCL) {
          // Clears `count` registers upward from its register (checked as a register below).
          const int64_t r = code[static_cast<size_t>(p) + 1];
          const int64_t count = code[static_cast<size_t>(p) + 2];
          if (count < 0 || r + count - 1 > lim.HighestRegister) return false;
        }
        break;
      case cwRegister:
        if (w < lim.LowestRegister || w > lim.HighestRegister) return false;
        if (w == VMRegProxy && p != proxyat) return false;
        break;
      case cwData:
        if (w < 0 || w >= lim.DataCount) return false;
        break;
      case cwJump: {
        const int64_t target = insn + w;
        if (target < 0 || target >= size || kinds[static_cast<size_t>(target)] != cwOpcode) return false;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

// Follows every execution the code can make. A state is (position, run): run 0 is an execution started
// from outside (its end leaves the code), run k > 0 the nested execution of the k-th protected block,
// whose end continues after the ending instruction in each run that reached that block.
class tFlow {
 public:
  tFlow(const std::vector<int32_t> &code, const std::vector<uint8_t> &kinds) : Code_(code) {
    const size_t size = code.size();
    Next_.assign(size, static_cast<int32_t>(size));
    RunOf_.assign(size, -1);
    int32_t prev = -1;
    int32_t runs = 1;
    for (size_t p = 0; p < size; ++p) {
      if (kinds[p] != cwOpcode) continue;
      if (prev >= 0) Next_[static_cast<size_t>(prev)] = static_cast<int32_t>(p);
      prev = static_cast<int32_t>(p);
      if (code[p] == VM_ENTRY) RunOf_[p] = runs++;
    }
    Parents_.resize(static_cast<size_t>(runs));
    Ends_.resize(static_cast<size_t>(runs));
    // Structured code visits each position in one run; the budget only stops pathological files.
    Budget_ = 8 * size + 1024;
  }

  bool Start(int32_t pos) { return Push(pos, 0); }

  bool Run() {
    while (!Work_.empty()) {
      const auto [p, run] = Work_.back();
      Work_.pop_back();
      const auto at = static_cast<size_t>(p);
      const int32_t next = Next_[at];
      switch (Code_[at]) {
        case VM_RET:
        case VM_EXTRY:
          if (run == 0 || !Seen(Ended_, run, p)) break;
          Ends_[static_cast<size_t>(run)].push_back(p);
          for (int32_t parent : Parents_[static_cast<size_t>(run)])
            if (!Push(p + 1, parent)) return false;
          break;
        case VM_THROW:
          break;
        case VM_JMP:
          if (!Push(p + Code_[at + 1], run)) return false;
          break;
        case VM_JF:
        case VM_JNF:
          if (!Push(p + Code_[at + 1], run) || !Push(next, run)) return false;
          break;
        case VM_ENTRY: {
          if (!Push(p + Code_[at + 1], run)) return false;  // the catch code runs in this run
          const int32_t body = RunOf_[at];
          if (Seen(Linked_, body, run)) {
            Parents_[static_cast<size_t>(body)].push_back(run);
            for (int32_t end : Ends_[static_cast<size_t>(body)])
              if (!Push(end + 1, run)) return false;
          }
          if (!Push(next, body)) return false;
          break;
        }
        default:
          if (!Push(next, run)) return false;
          break;
      }
    }
    return true;
  }

 private:
  static uint64_t Key(int32_t a, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  }
  // True the first time the pair is seen.
  static bool Seen(std::unordered_set<uint64_t> &set, int32_t a, int32_t b) { return set.insert(Key(a, b)).second; }

  bool Push(int32_t pos, int32_t run) {
    if (pos < 0 || static_cast<size_t>(pos) >= Code_.size()) return false;  // execution would leave the code
    if (!Seen(Visited_, run, pos)) return true;
    if (Visited_.size() > Budget_) return false;
    Work_.push_back({pos, run});
    return true;
  }

  struct tState {
    int32_t Pos;
    int32_t Run;
  };
  const std::vector<int32_t> &Code_;
  std::vector<int32_t> Next_;   // position after the instruction starting here
  std::vector<int32_t> RunOf_;  // run of the protected block whose `entry` starts here
  std::vector<std::vector<int32_t>> Parents_, Ends_;
  std::unordered_set<uint64_t> Visited_, Linked_, Ended_;
  std::vector<tState> Work_;
  size_t Budget_;
};

}  // namespace

bool LYNVerifyLoadedCode(const std::vector<int32_t> &code, const std::vector<uint8_t> &kinds,
                         const tLYNCodeLimits &limits, const std::vector<int32_t> &starts) {
  if (!CheckOperands(code, kinds, limits)) return false;
  tFlow flow(code, kinds);
  for (int32_t s : starts) {
    if (s < 0 || static_cast<size_t>(s) >= code.size() || kinds[static_cast<size_t>(s)] != cwOpcode) return false;
    if (!flow.Start(s)) return false;
  }
  return flow.Run();
}
