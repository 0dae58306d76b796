// The start script stored inside fixsavepath, as the build compiled it: its file layout, pools and
// context records. A change in code shapes or in the writer shows up here before it reaches the program.
#include <fstream>
#include <sstream>

#include "bytecode_fixture.h"

namespace {

using StoredScript = ByteCodeFixture;

// Reads the stored script whole, in binary mode. If the file cannot be opened the string is empty,
// and the size assertion in the test fails.
std::string ReadStoredScript() {
  std::ifstream in(std::string(LYN_TEST_BINARY_DIR) + "/generated/fixsavepath.lyb", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pins the exact output the build produced, so any change to the writer's layout or to the
// compiler's code for this script fails here first.
TEST_F(StoredScript, HasTheShippedLayout) {
  const std::string bytes = ReadStoredScript();
  ASSERT_EQ(bytes.size(), 1724u);
  const FileView file(bytes);
  EXPECT_EQ(file.TotalSize, 1724);
  // The sizes agree with each other: 12 + 476 + 1236 = 1724, which is the file length.
  EXPECT_EQ(file.DataSize, 476);
  EXPECT_EQ(file.ObjectsSize, 1236);
  EXPECT_EQ(file.Top, 0);
  EXPECT_EQ(file.Records, 2);
  // The pools are listed in the order they were written; only three small integers are used, and
  // none of the other numeric pools or the octet pool.
  EXPECT_EQ(file.Pools.Bytes, (std::vector<int64_t>{1, 0, 2}));
  EXPECT_TRUE(file.Pools.Shorts.empty() && file.Pools.Ints.empty() && file.Pools.Longs.empty());
  EXPECT_TRUE(file.Pools.Reals.empty() && file.Pools.Octets.empty());
  ASSERT_EQ(file.Pools.Strings.size(), 26u);
  // Only the first eight of the 26 strings are pinned, so the remaining strings can change without
  // failing here.
  const char *first[] = {"global", "cffile", "from", "to", "System", "argc", "argv", "setarg"};
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(file.Pools.Strings[i].ToUtf8(), first[i]) << i;

  struct Record {
    const char *Name;
    int Kind, LocalSlots, Reserved, Temps, Arguments, UnnamedBase, RestBase;
    size_t CodeWords, DataEntries;
  };
  // The fields follow Record's order: name, context type, local slots, reserved slots,
  // temporaries, named arguments, unnamed-argument base, rest base (-1 for none), code words and
  // data entries.
  const Record expected[] = {{"global", 0, 6, 2, 7, 0, 0, -1, 406, 31}, {"setarg", 1, 4, 2, 3, 2, 0, -1, 56, 5}};
  const LoadedBlock loaded(engine, bytes);
  const std::vector<tLYNInterCodeContext *> contexts = loaded.Contexts();
  ASSERT_EQ(contexts.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const tLYNInterCodeContext *c = contexts[i];
    const Record &e = expected[i];
    // Tags every failure in the loop with the record's name.
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(c->GetName().ToUtf8(), e.Name);
    EXPECT_EQ(c->GetContextType(), e.Kind);
    EXPECT_EQ(c->LocalSlotCount, e.LocalSlots);
    EXPECT_EQ(c->ReservedSlotCount, e.Reserved);
    EXPECT_EQ(c->TempRegisterCount, e.Temps);
    EXPECT_EQ(c->ArgumentCount, e.Arguments);
    EXPECT_EQ(c->UnnamedArgumentBase, e.UnnamedBase);
    EXPECT_EQ(c->RestParameterBase, e.RestBase);
    EXPECT_EQ(c->Code.size(), e.CodeWords);
    EXPECT_EQ(c->Data.size(), e.DataEntries);
  }
  // setarg is nested in the top-level context, so its parent must be the global context.
  EXPECT_EQ(contexts[1]->GetParent(), contexts[0]);
}

}  // namespace
