// The conditional-compilation expression language: precedence, 32-bit arithmetic, names and
// assignment, and the failures.
#include "compiler/pp_expression.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vm/script_block.h"

namespace {

class Block {
 public:
  Block() : B_(new tLYNScriptBlock(nullptr)) {}
  ~Block() { B_->Release(); }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  tLYNScriptBlock *operator->() const { return B_; }
  tLYNScriptBlock *get() const { return B_; }

 private:
  tLYNScriptBlock *B_;
};

std::optional<int32_t> Eval(tLYNScriptBlock *block, const std::u16string &text) {
  int32_t v = 99;
  const bool ok = LYNEvaluatePPExpression(block, text.data(), text.data() + text.size(), v);
  if (!ok) {
    EXPECT_EQ(v, 0);
    return std::nullopt;
  }
  return v;
}

struct Case {
  const char16_t *text;
  std::optional<int32_t> value;  // nullopt: the expression fails
};

TEST(PPExpression, Values) {
  const Case cases[] = {
      // Precedence and associativity.
      {u"1+2*3", 7},
      {u"(1+2)*3", 9},
      {u"10-4-3", 3},
      {u"2*7%4", 2},
      {u"1,2", 2},
      {u"1<2==1", 1},
      {u"2==2<1", 0},
      {u"6|1^3&5", 6 | (1 ^ (3 & 5))},
      {u"1||0&&0", 1},
      {u"0&&1||1", 1},
      {u"!0+!5", 1},
      {u"- -4", 4},
      {u"-+-(3)", 3},
      {u"!!7", 1},
      // Comparisons and logical operators yield 0 or 1.
      {u"2<3", 1}, {u"3<=3", 1}, {u"3>2", 1}, {u"2>=3", 0}, {u"4!=4", 0},
      {u"5&&6", 1}, {u"0||0", 0}, {u"6&3", 2}, {u"6^3", 5},
      // Numbers go through the lexer's number reading, then to 32 bits.
      {u"0x10+010+0b11", 27},
      {u"1.9", 1},
      {u"-1.9", -1},
      {u"4294967297", 1},
      {u"2147483647+1", -2147483647 - 1},
      {u"7/2", 3},
      {u"-7/2", -3},
      {u"-7%3", -1},
      {u"-2147483648/-1", -2147483647 - 1},
      {u"-2147483648%-1", 0},
      // White space, including the mark left by a CR LF pair.
      {u" \t1\uFFFF\n+\v\f2 ", 3},
      // Unset names read 0.
      {u"never_set", 0},
      {u"never_set+1", 1},
      // Failures.
      {u"", std::nullopt},
      {u"1/0", std::nullopt},
      {u"1%0", std::nullopt},
      {u"1 2", std::nullopt},
      {u"(1", std::nullopt},
      {u"1)", std::nullopt},
      {u"1+", std::nullopt},
      {u"#", std::nullopt},
      {u"0x", std::nullopt},
      {u".5", std::nullopt},
      {u"1=2", std::nullopt},
      {u"(x)=2", std::nullopt},
      {u"!x=2", std::nullopt},
      {u"x==", std::nullopt},
      {u"\u00e9", std::nullopt},
      {u"1 << 2", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("expression: " + tLYNString(c.text).ToUtf8());
    Block block;
    EXPECT_EQ(Eval(block.get(), c.text), c.value);
  }
}

TEST(PPExpression, NamesReadAndWriteTheBlockValues) {
  Block block;
  block->SetConditionalValue(u"version", 0x2000000);
  EXPECT_EQ(Eval(block.get(), u"a = b = version >= 0x2000000"), 1);
  EXPECT_EQ(block->GetConditionalValue(u"a"), 1);
  EXPECT_EQ(block->GetConditionalValue(u"b"), 1);

  // '=' binds tighter than '&': x receives 1 and the whole is 1 & 0.
  EXPECT_EQ(Eval(block.get(), u"x = 1 & 0"), 0);
  EXPECT_EQ(block->GetConditionalValue(u"x"), 1);

  // Both sides of || and && are evaluated.
  EXPECT_EQ(Eval(block.get(), u"(p = 1) || (q = 2)"), 1);
  EXPECT_EQ(Eval(block.get(), u"(r = 0) && (s = 3)"), 0);
  EXPECT_EQ(block->GetConditionalValue(u"q"), 2);
  EXPECT_EQ(block->GetConditionalValue(u"s"), 3);

  // Names may hold digits, '_' and characters from U+0100 on.
  EXPECT_EQ(Eval(block.get(), u"_n1 = \u540d\u524d = 5, _n1 + \u540d\u524d"), 10);

  // An assignment made before a failure stays made.
  EXPECT_EQ(Eval(block.get(), u"y = 4, 1/0"), std::nullopt);
  EXPECT_EQ(block->GetConditionalValue(u"y"), 4);
}

TEST(PPExpression, DeepNestingFailsInsteadOfOverflowing) {
  Block block;
  const std::u16string deep = std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')');
  EXPECT_EQ(Eval(block.get(), deep), std::nullopt);
  const std::u16string shallow = std::u16string(50, u'-') + u"1";
  EXPECT_EQ(Eval(block.get(), shallow), 1);
}

}  // namespace
