// Shared by the tests of the structured forms: an engine, values from script expressions, trees described
// as compact text, and the two forms written to and read from memory.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "builtins/struct_binary_format.h"
#include "builtins/struct_binary_reader.h"
#include "builtins/struct_binary_writer.h"
#include "builtins/struct_text_writer.h"
#include "engine/console_output.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "storage/memory_stream.h"

// A text stream that keeps what is written.
class StringTextStream final : public iLYNTextWriteStream {
 public:
  void Write(const tLYNString &text) override { Text.append(text.View()); }
  void WriteView(std::u16string_view text) override { Text.append(text); }
  std::u16string Text;
};

// Every value of a tree as text: [a,b] for arrays, {name:value,...} for dictionaries (in enumeration order, or
// sorted by name: a dictionary read back holds the same members in another order), strings quoted, reals in
// hexadecimal (so every bit counts), octets as <hex>, null and void by name. Deep trees end in "...".
inline std::string DescribeTree(const tLYNVariant &v, bool sorted = false, int depth = 0);

namespace struct_support_detail {
class MemberLister final : public tLYNDispatch {
 public:
  MemberLister(bool sorted, int depth) : Sorted_(sorted), Depth_(depth) {}
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  tLYNError FuncCall(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    if (name || numparams < 3) return ErrorMemberNotFound;
    Members.push_back(param[0]->AsString().ToUtf8() + ":" + DescribeTree(*param[2], Sorted_, Depth_ + 1));
    if (result) *result = tLYNVariant(int64_t{1});
    return ResultOk;
  }
  std::string Text() {
    if (Sorted_) std::sort(Members.begin(), Members.end());
    std::string s;
    for (const std::string &m : Members) s += (s.empty() ? "" : ",") + m;
    return s;
  }
  std::vector<std::string> Members;

 private:
  bool Sorted_;
  int Depth_;
};
}  // namespace struct_support_detail

inline std::string DescribeTree(const tLYNVariant &v, bool sorted, int depth) {
  if (depth > 50) return "...";
  switch (v.Type()) {
    case vtVoid: return "void";
    case vtInteger: return std::to_string(v.RawInteger());
    case vtReal: return LYNRealToHexString(v.RawReal()).ToUtf8();
    case vtString: return "\"" + v.AsString().Escape().ToUtf8() + "\"";
    case vtOctet: return "<" + LYNOctetToListString(v.RawOctet()).ToUtf8() + ">";
    case vtObject: break;
  }
  iLYNDispatch2 *o = v.RawClosure().ObjThis ? v.RawClosure().ObjThis : v.RawObject();
  if (!o) return "null";
  if (tLYNArrayNI *a = LYNGetArrayNI(o)) {
    std::string s = "[";
    for (size_t i = 0; i < a->Count(); ++i) s += (i ? "," : "") + DescribeTree((*a)[i], sorted, depth + 1);
    return s + "]";
  }
  if (LYNGetDictionaryNI(o)) {
    struct_support_detail::MemberLister lister(sorted, depth);
    tLYNVariantClosure closure{&lister, nullptr};
    o->EnumerateMembers(IgnoreProperty, &closure, o);
    return "{" + lister.Text() + "}";
  }
  return "object";
}

// Hexadecimal text of bytes, two digits each separated by spaces ("CD 00 01").
inline std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Bytes from hexadecimal text ("CD 00 01"; spaces are skipped).
inline std::string Unhex(const std::string &text) {
  std::string bytes;
  int high = -1;
  for (char c : text) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      bytes += static_cast<char>(high * 16 + d);
      high = -1;
    }
  }
  return bytes;
}

struct StructForms : ::testing::Test {
  tLYN *engine = new tLYN();

  StructForms() { LYNSetLineEnding(tLYNString(u"\n")); }
  ~StructForms() override {
    LYNSetLineEnding(tLYNString(u"\r\n"));
    engine->ShutDownEngine();
    engine->Release();
  }

  tLYNVariant Eval(const std::string &expression) {
    tLYNVariant result;
    engine->EvaluateExpression(tLYNString::FromUtf8(expression), &result, nullptr, nullptr, 0);
    return result;
  }

  // The text form of a container value (as saveStruct writes it), or "error: " and the message.
  static std::string Text(const tLYNVariant &root) {
    iLYNDispatch2 *o = root.RawClosure().ObjThis ? root.RawClosure().ObjThis : root.RawObject();
    tLYNSaveStructuredDataCallback *container = LYNGetSaveStructuredDataCallback(o);
    if (!container) return "not a container";
    StringTextStream stream;
    try {
      tLYNStructTextOutput out(stream);
      tLYNStructStack stack{o};
      container->SaveStructuredData(stack, out, u"");
      out.Finish();
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return tLYNString(std::u16string_view(stream.Text)).ToUtf8();
  }

  // The binary form of one value (without the file header).
  static std::string Binary(const tLYNVariant &v) {
    BinaryMemoryStream stream;
    tLYNStructBinaryOutput out(stream);
    tLYNStructStack stack;
    LYNWriteStructBinaryValue(v, stack, out);
    out.Finish();
    return stream.Contents();
  }

  // The tree read from bytes (without the file header) as DescribeTree text, or "error: " and the message.
  static std::string Read(const std::string &bytes) {
    try {
      return DescribeTree(LYNReadStructBinary(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), true);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
  }
};
