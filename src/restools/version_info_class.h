// The script class ResourceVersionInfo (the native type VersionInfo): builds, reads and edits the data
// of a version resource (see version_info.h). A plain value in memory; scripts write its octet with
// ResourceWriter.
#pragma once
#include "engine/native_result.h"
#include "engine/variant.h"
#include "restools/version_info.h"

class VersionInfo {
 public:
  // new ResourceVersionInfo(optional integer translation value): with one, the default tree for it.
  static tLYNError create(VersionInfo **out, int32_t count, tLYNVariant **args);

  // ErrorInvalidParameter for a value that is not an octet.
  tLYNResult<bool> fromOctet(tLYNVariant data);
  tLYNVariant toOctet() const;
  bool changeInfo(tLYNString name, int64_t value) { return Data.changeInfo(name.View(), value); }
  bool changeString(tLYNString key, tLYNString value, int64_t translation) {
    return Data.changeString(std::u16string(key.View()), std::u16string(value.View()),
                             static_cast<uint32_t>(translation));
  }
  tLYNVariant getLangList() const;
  bool addLang(int64_t translation) { return Data.addLang(static_cast<uint32_t>(translation)); }
  bool removeLang(int64_t translation) { return Data.removeLang(static_cast<uint32_t>(translation)); }
  bool copyLang(int64_t source, int64_t target) {
    return Data.copyLang(static_cast<uint32_t>(source), static_cast<uint32_t>(target));
  }

  VersionInfoData Data;
};
