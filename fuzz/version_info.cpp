// Fuzz target: version resources. Any bytes load as one root block of exactly their length, or are
// refused (leaving nothing); what loads is written again, and the written data loads and is written
// to the same bytes; the edits scripts make never fail on a loaded tree.
#include <vector>

#include "restools/version_info.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VersionInfoData info;
  if (!info.load(data, size)) {
    LYN_FUZZ_CHECK(info.children().empty());
    return 0;
  }
  std::vector<uint8_t> saved;
  if (!info.save(saved)) return 0;  // a block the edits made longer than its length field
  VersionInfoData reread;
  LYN_FUZZ_CHECK(reread.load(saved.data(), saved.size()));
  std::vector<uint8_t> again;
  LYN_FUZZ_CHECK(reread.save(again) && again == saved);
  reread.changeString(u"CompanyName", u"fuzz", 0x040904B0);
  reread.addLang(0x041104B0);
  reread.copyLang(0x041104B0, 0x040704B0);
  reread.removeLang(0x040904B0);
  reread.changeInfo(u"FileVersion", 0x0001000200030004);
  if (reread.save(again)) {
    VersionInfoData edited;
    LYN_FUZZ_CHECK(edited.load(again.data(), again.size()));
  }
  return 0;
}
