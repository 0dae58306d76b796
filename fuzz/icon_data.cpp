// Fuzz target: icon and cursor files and group directories. Any bytes load as a file (or not) and as a
// group directory (or not); a file that loads saves to bytes that load the same and save the same again,
// and its group directory, and the file made back from that, have one entry per image.
#include <algorithm>
#include <vector>

#include "restools/icon_data.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IconFile file;
  const size_t loaded = file.load(data, size);
  LYN_FUZZ_CHECK(loaded == file.images().size());
  if (loaded) {
    const std::vector<uint8_t> saved = file.save();
    IconFile again;
    LYN_FUZZ_CHECK(again.load(saved.data(), saved.size()) == loaded);
    LYN_FUZZ_CHECK(again.save() == saved);
    IconGroupDirectory group;
    group.fromIcon(file);
    const std::vector<uint8_t> groupBytes = group.save();
    IconGroupDirectory reread;
    LYN_FUZZ_CHECK(reread.load(groupBytes.data(), groupBytes.size()) == loaded);
    IconFile back;
    reread.toIcon(back);
    LYN_FUZZ_CHECK(back.images().size() == loaded);
  }
  IconGroupDirectory group;
  if (group.load(data, size)) {
    const std::vector<uint8_t> saved = group.save();
    LYN_FUZZ_CHECK(saved.size() <= size && std::equal(saved.begin(), saved.end(), data));
  }
  std::vector<uint8_t> image, directory;
  const uint32_t count = IconFileImageCount(data, size);
  for (uint32_t i = 0; i < count; ++i)
    if (IconFileImageData(data, size, i, image)) LYN_FUZZ_CHECK(image.size() <= size);
  LYN_FUZZ_CHECK(IconFileGroup(data, size, 1, directory) == (count != 0));
  return 0;
}
