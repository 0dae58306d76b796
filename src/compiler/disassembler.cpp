// The disassembler: instruction texts with their comments, interleaved source lines, and block dumps.
#include "compiler/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "vm/code_context.h"
#include "vm/script_block.h"

namespace {

// Formats through snprintf with "%0*lld", so `width` pads with zeros on the left and a width of 0
// pads nothing; e.g. v = 42 with width 8 gives "00000042". Each byte widens to one char16_t, which
// is exact for digits and a minus sign.
void AppendNumber(std::u16string &out, int64_t v, int width = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  for (const char *p = buf; *p; ++p) out += static_cast<char16_t>(*p);
}

// Widens byte by byte, so `s` must hold ASCII text only.
void AppendAscii(std::u16string &out, const char *s) {
  for (; *s; ++s) out += static_cast<char16_t>(*s);
}

// Length of the instruction at `pos`, reading argument lists within the code; 0 when it is unknown or
// does not fit.
int32_t SafeLength(const std::vector<tLYNVMCode> &code, int32_t pos) {
  const int32_t size = static_cast<int32_t>(code.size());
  const int32_t op = code[static_cast<size_t>(pos)];
  if (op < 0 || op >= VM_OPCODE_COUNT) return 0;
  // Starts at 1 for the opcode word; each operand letter other than 'A' adds one word.
  int32_t len = 1;
  for (const char *k = LYNVMOpTable[op].Operands; *k; ++k) {
    if (*k != 'A') {
      ++len;
      continue;
    }
    // An 'A' operand is an argument list whose count word must lie inside the code before it is
    // read. A count n >= 0 is followed by n registers, e.g. operands "RRA" with count 2 give 1 + 2
    // + 1 + 2 = 6 words.
    if (pos + len >= size) return 0;
    const int32_t count = code[static_cast<size_t>(pos + len)];
    ++len;
    if (count >= 0) {
      len += count;
    } else if (count == VMArgsExpanded) {
      // The expanded form holds a pair count, then a kind word and a register word per pair, so n
      // pairs add 1 + 2n words; the forward form has nothing after its marker, and any other
      // negative count makes the length unknown.
      if (pos + len >= size) return 0;
      const int32_t n = code[static_cast<size_t>(pos + len)];
      if (n < 0) return 0;
      len += 1 + 2 * n;
    } else if (count != VMArgsForward) {
      return 0;
    }
  }
  // This final check also covers the plain operand words and register runs, which are counted
  // without being bounds-checked.
  return pos + len <= size ? len : 0;
}

// Builds one instruction's text in Out_ and, when a data operand is printed, its comment in
// Comment_; a printer is made per instruction, since both buffers only grow.
class InstructionPrinter {
 public:
  InstructionPrinter(tLYNInterCodeContext *ctx, int32_t pos) : Ctx_(ctx), Code_(ctx->Code), Pos_(pos) {}

  int32_t Print(tLYNString &text, tLYNString &comment) {
    // The instruction is measured before any operand is read; an unknown or truncated one gives
    // "unknown instruction N", an empty comment and length 0.
    const int32_t len = SafeLength(Code_, Pos_);
    const int32_t op = Code_[static_cast<size_t>(Pos_)];
    if (len == 0) {
      AppendAscii(Out_, "unknown instruction ");
      AppendNumber(Out_, op);
      text = tLYNString(Out_);
      comment = tLYNString();
      return 0;
    }
    AppendAscii(Out_, LYNVMOpTable[op].Mnemonic);
    Operands(op);
    text = tLYNString(Out_);
    comment = tLYNString(Comment_);
    return len;
  }

 private:
  // Word i of the instruction, counted from the opcode at 0.
  int32_t Word(int32_t i) const { return Code_[static_cast<size_t>(Pos_ + i)]; }
  // Register words are stored in the form LYNVMReg makes; LYNVMPlain gives the number printed
  // after '%'.
  void Reg(int32_t i) {
    Out_ += u'%';
    AppendNumber(Out_, LYNVMPlain(Word(i)));
  }
  void Data(int32_t i) {
    const int32_t d = LYNVMPlain(Word(i));
    Out_ += u'*';
    AppendNumber(Out_, d);
    // The comment is cleared first, so with several data operands only the last one's "*d = value"
    // remains; an index outside the data area leaves the value part empty.
    Comment_.clear();
    Comment_ += u'*';
    AppendNumber(Comment_, d);
    AppendAscii(Comment_, " = ");
    if (d >= 0 && static_cast<size_t>(d) < Ctx_->Data.size())
      Comment_ += LYNVariantToReadableString(Ctx_->Data[static_cast<size_t>(d)]).View();
  }
  // The offset word is divided by LYNVMCodeSize and added to the instruction's own position; the
  // target prints zero-padded to 9 digits.
  void Jump(int32_t i) { AppendNumber(Out_, Pos_ + Word(i) / LYNVMCodeSize, 9); }
  void Sep() { AppendAscii(Out_, ", "); }
  // "%r, %a.*d" and the like: register or data key after a dot.
  void Member(int32_t objword, int32_t keyword, bool bydata) {
    Reg(objword);
    Out_ += u'.';
    if (bydata)
      Data(keyword);
    else
      Reg(keyword);
  }
  // Prints "(...)" for a forwarded list; for the expanded form, an unnamed kind prints as a bare
  // '*' and a spread register is followed by '*'; otherwise `count` plain registers follow, e.g.
  // count 2 with registers 3 and 4 gives "(%3, %4)".
  void Arguments(int32_t at) {
    Out_ += u'(';
    const int32_t count = Word(at);
    if (count == VMArgsForward) {
      AppendAscii(Out_, "...");
    } else if (count == VMArgsExpanded) {
      const int32_t n = Word(at + 1);
      for (int32_t i = 0; i < n; ++i) {
        if (i) Sep();
        const int32_t kind = Word(at + 2 + 2 * i);
        if (kind == VMArgUnnamed) {
          Out_ += u'*';
          continue;
        }
        Reg(at + 3 + 2 * i);
        if (kind == VMArgSpread) Out_ += u'*';
      }
    } else {
      for (int32_t i = 0; i < count; ++i) {
        if (i) Sep();
        Reg(at + 1 + i);
      }
    }
    Out_ += u')';
  }

  void Operands(int32_t op) {
    // The operators from VM_LOR through the four forms of VM_MUL come in groups of four
    // consecutive opcodes, so (op - VM_LOR) % 4 picks the form: two registers, a member by data
    // key, a member by register key, or by default three registers.
    if (op >= VM_LOR && op < VM_MUL + 4) {
      switch ((op - VM_LOR) % 4) {
        case VMFormPlain: return Space(), Reg(1), Sep(), Reg(2);
        case VMFormPD: return Space(), Reg(1), Sep(), Member(2, 3, true), Sep(), Reg(4);
        case VMFormPI: return Space(), Reg(1), Sep(), Member(2, 3, false), Sep(), Reg(4);
        default: return Space(), Reg(1), Sep(), Reg(2), Sep(), Reg(3);
      }
    }
    // Opcodes with no operands, or with a layout the op table's letters alone cannot describe, are
    // handled one by one.
    switch (op) {
      case VM_NOP: case VM_NF: case VM_RET: case VM_EXTRY: case VM_REGMEMBER: case VM_DEBUGGER:
        return;
      case VM_CONST:
        return Space(), Reg(1), Sep(), Data(2);
      // Prints a register range from the first register and the count in word 2, e.g. register 3
      // with count 4 prints "%3-%6".
      case VM_CCL:
        Space();
        Reg(1);
        Out_ += u'-';
        Out_ += u'%';
        AppendNumber(Out_, LYNVMPlain(Word(1)) + Word(2) - 1);
        return;
      case VM_JF: case VM_JNF: case VM_JMP:
        return Space(), Jump(1);
      case VM_ENTRY:
        return Space(), Jump(1), Sep(), Reg(2);
      case VM_INCPD: case VM_DECPD: case VM_GPD: case VM_GPDS: case VM_TYPEOFD: case VM_DELD:
        return Space(), Reg(1), Sep(), Member(2, 3, true);
      case VM_INCPI: case VM_DECPI: case VM_GPI: case VM_GPIS: case VM_TYPEOFI: case VM_DELI:
        return Space(), Reg(1), Sep(), Member(2, 3, false);
      case VM_SPD: case VM_SPDE: case VM_SPDEH: case VM_SPDS:
        return Space(), Member(1, 2, true), Sep(), Reg(3);
      case VM_SPI: case VM_SPIE: case VM_SPIS:
        return Space(), Member(1, 2, false), Sep(), Reg(3);
      case VM_CALL: case VM_NEW:
        return Space(), Reg(1), Sep(), Reg(2), Arguments(3);
      case VM_CALLD:
        return Space(), Reg(1), Sep(), Member(2, 3, true), Arguments(4);
      case VM_CALLI:
        return Space(), Reg(1), Sep(), Member(2, 3, false), Arguments(4);
      default:
        break;
    }
    // Plain register operands.
    const char *kinds = LYNVMOpTable[op].Operands;
    // Any other opcode prints one register per operand letter, comma-separated after a leading
    // space.
    for (int32_t i = 0; kinds[i]; ++i) {
      if (i) Sep(); else Space();
      Reg(i + 1);
    }
  }
  void Space() { Out_ += u' '; }

  tLYNInterCodeContext *Ctx_;
  // A reference into the context's code, so the context must outlive the printer.
  const std::vector<tLYNVMCode> &Code_;
  int32_t Pos_;
  std::u16string Out_;
  std::u16string Comment_;
};

// The source position of a code position: the last table entry at or before it (0 without one).
int64_t SourcePosition(const tLYNInterCodeContext *ctx, int32_t codepos) {
  const auto &table = ctx->SourcePositions;
  // The table must be sorted by CodePos, which Put keeps by only appending; e.g. entries at code 0
  // and 5 with codepos 4 give the entry at 0.
  auto it = std::upper_bound(table.begin(), table.end(), codepos,
                             [](int32_t pos, const tLYNInterCodeContext::tSourcePos &e) { return pos < e.CodePos; });
  if (it == table.begin()) return 0;
  return std::prev(it)->SourcePos;
}

bool IsLineBreak(tLYNChar c) { return c == u'\r' || c == u'\n'; }

// Start and end (exclusive, without terminator) of the line holding `pos` (a terminator belongs to its line).
void LineBounds(std::u16string_view text, int64_t pos, int64_t &start, int64_t &end) {
  const int64_t len = static_cast<int64_t>(text.size());
  if (pos > len) pos = len;
  if (pos < 0) pos = 0;
  // A position on the LF of a CR LF pair steps back to the CR, so the pair ends the line before it
  // rather than starting an empty one.
  if (pos < len && text[static_cast<size_t>(pos)] == u'\n' && pos > 0 && text[static_cast<size_t>(pos - 1)] == u'\r')
    --pos;
  end = pos;
  while (end < len && !IsLineBreak(text[static_cast<size_t>(end)])) ++end;
  start = pos;
  while (start > 0 && !IsLineBreak(text[static_cast<size_t>(start - 1)])) --start;
}

// Emits "#(n) text" lines ahead of the instructions of each new source line; one printer lasts a
// whole disassembly so it can tell lines already shown from new ones.
class SourceLinePrinter {
 public:
  SourceLinePrinter(tLYNScriptBlock *block, const tLYNLineCallback &out) : Block_(block), Out_(out) {
    if (Block_) Text_ = Block_->GetScript().View();
  }

  void Before(int64_t srcpos) {
    const int32_t line = Block_ ? Block_->SrcPosToLine(srcpos) : 0;
    // Nothing is printed while consecutive instructions stay on the same line.
    if (!First_ && line == PrevLine_) return;
    if (First_ || line <= LastPrinted_) {
      PrintLine(line, srcpos);
    } else {
      // The lines after the last printed one up to this one, at most the last three.
      const int32_t from = std::max(LastPrinted_ + 1, line - 2);
      std::vector<std::pair<int32_t, std::u16string_view>> lines;
      int64_t pos = srcpos;
      // Walks backward one line at a time from srcpos, stopping at the start of the text, then the
      // collected lines are emitted in forward order.
      for (int32_t l = line; l >= from; --l) {
        int64_t s = 0, e = 0;
        LineBounds(Text_, pos, s, e);
        lines.emplace_back(l, Text_.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
        if (s == 0) break;
        pos = s - 1;
      }
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) Emit(it->first, it->second);
    }
    First_ = false;
    LastPrinted_ = line;
    PrevLine_ = line;
  }

 private:
  void PrintLine(int32_t line, int64_t srcpos) {
    int64_t s = 0, e = 0;
    LineBounds(Text_, srcpos, s, e);
    Emit(line, Text_.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
  }
  void Emit(int32_t line, std::u16string_view text) {
    std::u16string out = u"#";
    // The shown number is 1-based and adds the block's line offset; a negative result omits the
    // parenthesised number, and without script text "Bytecode." stands in for the line.
    const int64_t shown = int64_t{line} + (Block_ ? Block_->GetLineOffset() : 0) + 1;
    if (shown >= 0) {
      out += u'(';
      AppendNumber(out, shown);
      out += u')';
    }
    out += u' ';
    if (Text_.empty())
      out += u"Bytecode.";
    else
      out += text;
    Out_(tLYNString(out));
  }

  tLYNScriptBlock *Block_;
  // Holds the caller's callback by reference, so the printer must not outlive it.
  const tLYNLineCallback &Out_;
  std::u16string_view Text_;
  // First_ forces the first call to print; the two line fields start at -1 so no real line matches
  // them.
  bool First_ = true;
  int32_t LastPrinted_ = -1;
  int32_t PrevLine_ = -1;
};

}  // namespace

int32_t LYNDisassembleInstruction(tLYNInterCodeContext *context, int32_t pos, tLYNString &text, tLYNString &comment) {
  // Checked here because Print reads the opcode at `pos` without a bound check.
  if (!context || pos < 0 || static_cast<size_t>(pos) >= context->Code.size()) {
    text = tLYNString();
    comment = tLYNString();
    return 0;
  }
  return InstructionPrinter(context, pos).Print(text, comment);
}

void LYNDisassemble(tLYNInterCodeContext *context, const tLYNLineCallback &output, int32_t start, int32_t end) {
  if (!context) return;
  const int32_t size = static_cast<int32_t>(context->Code.size());
  // An end below 1 or past the code means the whole code; a negative start means 0.
  if (end < 1 || end > size) end = size;
  if (start < 0) start = 0;
  SourceLinePrinter lines(context->GetBlock(), output);
  for (int32_t pos = start; pos < end;) {
    lines.Before(SourcePosition(context, pos));
    tLYNString text, comment;
    const int32_t len = LYNDisassembleInstruction(context, pos, text, comment);
    std::u16string line;
    // Each line is the position zero-padded to 8 digits, the text, and "\t// comment" when there
    // is one.
    AppendNumber(line, pos, 8);
    line += u' ';
    line += text.View();
    if (!comment.IsEmpty()) {
      line += u"\t// ";
      line += comment.View();
    }
    output(tLYNString(line));
    // An unknown instruction advances one word, so the loop always progresses and the rest is
    // still listed.
    pos += len > 0 ? len : 1;
  }
}

void LYNDumpScriptBlock(tLYNScriptBlock *block, const tLYNLineCallback &output) {
  if (!block) return;
  // A copy: nothing here should change the list, but the dump must not depend on that.
  const std::vector<tLYNInterCodeContext *> contexts = block->GetContexts();
  for (tLYNInterCodeContext *ctx : contexts) {
    output(tLYNString());
    std::u16string header = u"(";
    header += LYNContextTypeName(ctx->GetContextType());
    header += u") ";
    header += ctx->GetName().View();
    char id[32];
    // Only the low 32 bits of the context's address are printed, as an identifier that tells
    // contexts apart in the dump.
    std::snprintf(id, sizeof id, " 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(ctx) & 0xFFFFFFFFu));
    AppendAscii(header, id);
    output(tLYNString(header));
    LYNDisassemble(ctx, output);
  }
}
