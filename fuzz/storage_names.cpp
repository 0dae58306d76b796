// Fuzz target: storage-name parsing and canonicalisation. The input is a UTF-8 storage name; it is split,
// its path canonicalised, and it is resolved to a scheme and a local name (no file is touched).
// Canonicalising is idempotent and never lengthens a path; a path that resolves is canonical.
#include "storage/local_media.h"
#include "storage/mem_media.h"
#include "storage/storage_media.h"
#include "platform/codepage.h"
#include "support/fuzz_target.h"

namespace {
void RegisterSchemes() {
  static const bool done = [] {
    LYNRegisterLocalMedia(u'/');
    LYNRegisterFileMedia();
    LYNRegisterMemoryMedia();
    LYNRegisterWinDrvMedia();
    LYNGetStorageMediaManager().setCurrentLocation(tLYNString(u"local://./base/"));
    return true;
  }();
  (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LYNFuzzEngine();
  RegisterSchemes();
  const tLYNString name(std::u16string_view(
      LYNNarrowToWide(std::string_view(reinterpret_cast<const char *>(data), size), 65001)));

  const tLYNString canonical = LYNCanonicalizeStoragePath(name.View());
  LYN_FUZZ_CHECK(canonical.Length() <= name.Length());
  LYN_FUZZ_CHECK(LYNCanonicalizeStoragePath(canonical.View()) == canonical);

  tLYNString scheme, domain, path;
  if (LYNSplitStorageName(name, scheme, domain, path)) {
    LYN_FUZZ_CHECK(scheme.Length() + domain.Length() <= name.Length());
    LYN_FUZZ_CHECK(LYNCanonicalizeStoragePath(path.View()) == path);
  }
  StorageMediaManager &manager = LYNGetStorageMediaManager();
  StorageLocation at;
  if (manager.resolve(name, at)) LYN_FUZZ_CHECK(at.Scheme != nullptr);
  tLYNString local;
  manager.getLocalName(name, local);
  return 0;
}
