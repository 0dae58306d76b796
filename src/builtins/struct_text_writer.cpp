// The structured text writer.
#include "builtins/struct_text_writer.h"

#include "builtins/member_callback.h"

namespace {

constexpr std::u16string_view kArrayOpen = u"(const) [";
constexpr std::u16string_view kDictionaryOpen = u"(const) %[";
constexpr std::u16string_view kArrow = u" => ";

void PutQuoted(tLYNStructTextOutput &out, std::u16string_view text) {
  // The quoted text is composed in the shared scratch buffer and handed over in one Put. Nothing
  // nests between clear and Put, so one buffer serves every level.
  std::u16string &s = out.Scratch();
  s.clear();
  s.push_back(u'"');
  LYNEscapeCText(text, s);
  s.push_back(u'"');
  out.Put(s);
}

// Values that are not objects: the expression text (strings and integers without a detour).
void PutPlain(tLYNStructTextOutput &out, const tLYNVariant &v) {
  switch (v.Type()) {
    case vtString: {
      const tLYNVariantString *s = v.RawString();
      // A null string is written as "".
      PutQuoted(out, s ? std::u16string_view(s->Text(), static_cast<size_t>(s->Length)) : std::u16string_view());
      return;
    }
    case vtInteger: {
      // 24 units are more than the longest int64 text needs, which is 20 characters including the
      // sign. LYNIntegerToText returns the length it wrote.
      tLYNChar buf[24];
      out.Put(std::u16string_view(buf, LYNIntegerToText(v.RawInteger(), buf)));
      return;
    }
    default: out.Put(LYNVariantToExpressionString(v).View());
  }
}

// Keeps a container on the stack while it is written.
struct tOnStack {
  tLYNStructStack &Stack;
  tOnStack(tLYNStructStack &stack, iLYNDispatch2 *o) : Stack(stack) { Stack.push_back(o); }
  ~tOnStack() { Stack.pop_back(); }
};

// The members of a dictionary: `"name" => value`, separated by "," and a line ending.
class tSaveStructCallback final : public tLYNMemberCallback {
 public:
  tSaveStructCallback(tLYNStructStack &stack, tLYNStructTextOutput &out, std::u16string_view indent)
      : Stack_(stack), Out_(out), Indent_(indent) {}
  bool Written() const { return Written_; }

 protected:
  void Member(const tLYNVariant &name, uint32_t, const tLYNVariant &value) override {
    // The separator comes before every member except the first, so the last member has no trailing
    // comma. Written_ also tells the caller whether to end the last line.
    if (Written_) {
      Out_.Put(u',');
      Out_.LineEnd();
    }
    Written_ = true;
    Out_.Put(Indent_);
    const tLYNVariantString *s = name.IsString() ? name.RawString() : nullptr;
    PutQuoted(Out_, s ? std::u16string_view(s->Text(), static_cast<size_t>(s->Length)) : std::u16string_view());
    Out_.Put(kArrow);
    // A nested container starts on this same line after the arrow and takes this member's indent.
    LYNWriteStructTextValue(value, Stack_, Out_, Indent_);
  }

 private:
  tLYNStructStack &Stack_;
  tLYNStructTextOutput &Out_;
  std::u16string_view Indent_;
  bool Written_ = false;
};

}  // namespace

void LYNWriteStructTextValue(const tLYNVariant &v, tLYNStructStack &stack, tLYNStructTextOutput &out,
                             std::u16string_view indent) {
  if (!v.IsObject()) {
    PutPlain(out, v);
    return;
  }
  const tLYNVariantClosure &c = v.RawClosure();
  iLYNDispatch2 *selected = c.ObjThis ? c.ObjThis : c.Object;
  // A null object and an object already on the stack are checked in that order before asking for a
  // container callback.
  if (!selected) {
    out.Put(u"null");
    return;
  }
  if (LYNIsOnStructStack(stack, selected)) {
    out.Put(u"null /* object recursion detected */");
    return;
  }
  if (tLYNSaveStructuredDataCallback *container = LYNGetSaveStructuredDataCallback(selected)) {
    // The native stack is checked before each nested level, then the container is kept on the
    // stack while its members are written.
    LYNCheckStructNesting();
    const tOnStack on(stack, selected);
    container->SaveStructuredData(stack, out, indent);
    return;
  }
  // Any object that is not a container is kept only as a comment holding its quoted text, so the
  // expression evaluates to null there.
  out.Put(u"null /* (object) ");
  PutQuoted(out, LYNObjectToString(c).View());
  out.Put(u" */");
}

void LYNWriteStructTextArray(const tLYNArrayItems &items, tLYNStructStack &stack, tLYNStructTextOutput &out,
                             std::u16string_view indent) {
  out.Put(kArrayOpen);
  out.LineEnd();
  // The inner indent is one space deeper than this container's. For example, a root at "" puts its
  // items at one space and its "]" at column 0.
  const std::u16string_view inner = out.Spaces(indent.size() + 1);
  const size_t n = items.size();
  for (size_t i = 0; i < n; ++i) {
    out.Put(inner);
    LYNWriteStructTextValue(items[i], stack, out, inner);
    // A comma follows every item except the last, and every item ends its line.
    if (i + 1 < n) out.Put(u',');
    out.LineEnd();
  }
  out.Put(indent);
  out.Put(u']');
}

void LYNWriteStructTextDictionary(iLYNDispatch2 *dictionary, tLYNStructStack &stack, tLYNStructTextOutput &out,
                                  std::u16string_view indent) {
  out.Put(kDictionaryOpen);
  out.LineEnd();
  const std::u16string_view inner = out.Spaces(indent.size() + 1);
  tSaveStructCallback callback(stack, out, inner);
  callback.Enumerate(dictionary);
  // An empty dictionary gets no extra line ending, so its "]" comes right after the opening line.
  if (callback.Written()) out.LineEnd();
  out.Put(indent);
  out.Put(u']');
}
