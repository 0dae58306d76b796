#include "storage/res_media.h"

#include <string>
#include <string_view>

#include "host/program_resources.h"
#include "storage/binary_file_stream.h"
#include "storage/memory_stream.h"

namespace {

// The blob a path names: the directory part (up to the last "/" or "\") must be "/rcdata/" and the
// name part names the blob, both compared lower-cased. Null when there is none.
const tLYNProgramBlob *FindBlob(const tLYNString &path) {
  tLYNString lower = path.ToLowerAscii();
  std::u16string_view p = lower.View();
  size_t split = p.find_last_of(u"/\\");
  if (split == std::u16string_view::npos || p.substr(0, split + 1) != u"/rcdata/") return nullptr;
  std::u16string_view name = p.substr(split + 1);
  // A name with an embedded zero would match the blob named by its first part.
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return nullptr;
  return LYNFindProgramBlob(LYNUtf16ToUtf8(name).c_str());
}

}  // namespace

void ResourceMediaScheme::getInfo(StorageSchemeInfo &info) {
  info.Flags = 1;
  info.Name = u"res://";
  info.Description = u"Resource Data Access Scheme";
}

tLYNBinaryStream *ResourceMediaScheme::open(const tLYNString &, const tLYNString &path, uint32_t mode) {
  if ((mode & LYN_BS_ACCESS_MASK) != LYN_BS_READ) return nullptr;
  const tLYNProgramBlob *blob = FindBlob(path);
  if (!blob) return nullptr;
  const char *data = reinterpret_cast<const char *>(blob->Data);
  return new BinaryMemoryStream(data ? std::string(data, blob->Size) : std::string());
}

bool ResourceMediaScheme::getSize(const tLYNString &, const tLYNString &path, uint64_t &size) {
  const tLYNProgramBlob *blob = FindBlob(path);
  if (!blob) return false;
  size = blob->Data ? blob->Size : 0;
  return true;
}

bool LYNRegisterResourceMedia() {
  static ResourceMediaScheme scheme;
  return LYNGetStorageMediaManager().registerScheme(&scheme);
}
