/*
 * Keeps one process-wide custom object that maps each reserved word to its token kind, and answers
 * look-ups against it. Table() builds the object lazily from kReservedWords, storing each word as
 * a property whose value is its kind as an integer. Engines count themselves in g_users through
 * LYNReservedWordsAddUser and LYNReservedWordsReleaseUser, and the global handle is cleared when
 * the count reaches zero. Handles returned by LYNAcquireReservedWords keep the object alive for
 * their holders after that. LYNLookUpReservedWord rejects by length and first character before it
 * asks the table.
 */
#include "compiler/reserved_words.h"

#include "compiler/tokens.h"
#include "engine/custom_object.h"

namespace {

struct tReservedWord {
  const tLYNChar *Word;
  int Kind;
};

// Order carries no meaning here: each entry becomes a named property of the table.
constexpr tReservedWord kReservedWords[] = {
    {u"break", T_BREAK},
    {u"continue", T_CONTINUE},
    {u"const", T_CONST},
    {u"catch", T_CATCH},
    {u"class", T_CLASS},
    {u"case", T_CASE},
    {u"debugger", T_DEBUGGER},
    {u"default", T_DEFAULT},
    {u"delete", T_DELETE},
    {u"do", T_DO},
    {u"extends", T_EXTENDS},
    {u"export", T_EXPORT},
    {u"enum", T_ENUM},
    {u"else", T_ELSE},
    {u"function", T_FUNCTION},
    {u"finally", T_FINALLY},
    {u"false", T_FALSE},
    {u"for", T_FOR},
    {u"global", T_GLOBAL},
    {u"getter", T_GETTER},
    {u"goto", T_GOTO},
    {u"incontextof", T_INCONTEXTOF},
    {u"invalidate", T_INVALIDATE},
    {u"instanceof", T_INSTANCEOF},
    {u"isvalid", T_ISVALID},
    {u"import", T_IMPORT},
    {u"int", T_INT},
    {u"in", T_IN},
    {u"if", T_IF},
    {u"null", T_NULL},
    {u"new", T_NEW},
    {u"octet", T_OCTET},
    {u"protected", T_PROTECTED},
    {u"property", T_PROPERTY},
    {u"private", T_PRIVATE},
    {u"public", T_PUBLIC},
    {u"return", T_RETURN},
    {u"real", T_REAL},
    {u"synchronized", T_SYNCHRONIZED},
    {u"switch", T_SWITCH},
    {u"static", T_STATIC},
    {u"setter", T_SETTER},
    {u"string", T_STRING},
    {u"super", T_SUPER},
    {u"typeof", T_TYPEOF},
    {u"throw", T_THROW},
    {u"this", T_THIS},
    {u"true", T_TRUE},
    {u"try", T_TRY},
    {u"void", T_VOID},
    {u"var", T_VAR},
    {u"while", T_WHILE},
    {u"NaN", T_NAN},
    {u"Infinity", T_INFINITY},
    {u"with", T_WITH},
};

// Bounds of the words above, used to answer most identifiers without a table look-up.
constexpr size_t kShortestWord = 2;
// kShortestWord matches two-letter words such as "do", "in" and "if", and kLongestWord matches
// "synchronized".
constexpr size_t kLongestWord = 12;

// Alive while the table has users; the last one empties it before the string heap goes.
tLYNRef<tLYNCustomObject> g_table;
int32_t g_users = 0;

tLYNRef<tLYNCustomObject> BuildTable() {
  auto table = tLYNRef<tLYNCustomObject>::Adopt(new tLYNCustomObject(6));
  table->SetCallFinalize(false);
  // Each word is set with MemberEnsure so that its property is created, holding the kind as an
  // int32 variant.
  for (const tReservedWord &w : kReservedWords) {
    const tLYNVariant kind(static_cast<int32_t>(w.Kind));
    table->PropertySet(MemberEnsure, w.Word, nullptr, &kind, table.Get());
  }
  return table;
}

const tLYNRef<tLYNCustomObject> &Table() {
  // The table is built on the first call while the handle is empty, so a user arriving after the
  // last release gets a fresh table.
  if (!g_table) g_table = BuildTable();
  return g_table;
}

}  // namespace

void LYNReservedWordsAddUser() {
  // Building before counting means that even the first user finds the table already in place.
  Table();
  ++g_users;
}

void LYNReservedWordsReleaseUser() {
  // A release without a matching registration is ignored, so the count never goes negative.
  if (g_users <= 0) return;
  if (--g_users == 0) g_table.Clear();
}

tLYNRef<tLYNCustomObject> LYNAcquireReservedWords() { return Table(); }

int LYNLookUpReservedWord(tLYNCustomObject *table, const tLYNChar *word, size_t len) {
  // These are cheap filters: every table word has 2 to 12 characters and starts with a lower-case
  // letter, with N (NaN) or with I (Infinity). For example, "x" fails on its length and "Hello" on
  // its 'H', with no property look-up.
  if (len < kShortestWord || len > kLongestWord) return 0;
  const tLYNChar c = word[0];
  if (!((c >= u'a' && c <= u'z') || c == u'N' || c == u'I')) return 0;
  tLYNVariant kind;
  // A failed look-up and a non-integer value both count as not reserved.
  if (LYNFailed(table->PropertyGet(0, word, nullptr, &kind, table)) || !kind.IsInteger()) return 0;
  return static_cast<int>(kind.RawInteger());
}
