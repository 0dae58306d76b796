#include "storage/zlib_media.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "storage/binary_file_stream.h"
#include "storage/memory_stream.h"
#include "storage/zlib_filter_stream.h"

void ZLibDeflateInflateFilterScheme::getInfo(StorageSchemeInfo &info) {
  info.Name = u"zlib://";
  info.Description = u"ZLib Deflate/Inflate Filter Scheme";
}

bool ZLibDeflateInflateFilterScheme::redirect(tLYNString &domain, tLYNString &path, tLYNString &targetName) {
  std::u16string_view d = domain.View();
  if (size_t colon = d.find(u':'); colon != std::u16string_view::npos) {
    // zlib://scheme:domain/path
    targetName = tLYNString(d.substr(0, colon + 1)) + u"//";
    domain = tLYNString(d.substr(colon + 1));
    return true;
  }
  // Relative to the current location; the name is not canonicalised again.
  tLYNString scheme, currentDomain, currentPath;
  if (!manager().getCurrentLocation(scheme, currentDomain, currentPath)) return false;
  path = currentPath + domain + path;
  domain = std::move(currentDomain);
  targetName = std::move(scheme);
  return true;
}

tLYNBinaryStream *ZLibDeflateInflateFilterScheme::open(const tLYNString &domain, const tLYNString &path,
                                                       uint32_t mode) {
  uint32_t access = mode & LYN_BS_ACCESS_MASK;
  if (access != LYN_BS_READ && access != LYN_BS_WRITE) return nullptr;
  std::unique_ptr<tLYNBinaryStream> target(RedirectMediaScheme::open(domain, path, mode));
  if (!target) return nullptr;
  if (access == LYN_BS_WRITE) return new ZlibCompressFilterStream(target.release());
  int64_t size = target->GetSize();
  // A size of 0, or a negative answer from GetSize, hands back the raw target without inflating.
  if (size <= 0) return target.release();
  std::string data = LYNInflateZlibStream(*target, static_cast<uint64_t>(size), InflateLimit_);
  // The compressed stream is closed before the memory stream is returned.
  target.reset();
  return new BinaryMemoryStream(std::move(data));
}

bool LYNRegisterZlibMedia() {
  static ZLibDeflateInflateFilterScheme scheme;
  return LYNGetStorageMediaManager().registerScheme(&scheme);
}
