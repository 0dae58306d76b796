/*
 * Exposes a script-visible Storages object whose plain functions wrap the process's storage media
 * manager: splitting storage names into path, name and extension; existence and entry queries;
 * file and directory operations; listings; and loading or saving a whole storage as octets. link
 * ensures the Storages object on the global and then binds every function through BindUtil, and
 * unlink runs the same binding list with link set to false. Lookups that find nothing answer void
 * or 0, while a missing directory in a listing, an unopenable storage or an oversized input raises
 * a script error.
 */
#include "host/storages_module.h"

#include <memory>
#include <string_view>
#include <vector>

#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "engine/errors.h"
#include "host/host_arguments.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"
#include "storage/storage_media.h"

namespace {

constexpr size_t npos = std::u16string_view::npos;

// Both '/' and '\\' count as delimiters, so "a/b\\c.txt" gives 3; npos when neither occurs.
size_t LastDelimiter(std::u16string_view name) { return name.find_last_of(u"/\\"); }

// Where the extension's "." is: the last "." after the last delimiter; npos when there is none.
size_t ExtensionStart(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  const size_t delimiter = LastDelimiter(name);
  // A dot that comes before the last delimiter belongs to a directory: in "dir.d/file" the dot is
  // at 3 and the delimiter at 5, so there is no extension.
  if (dot == npos || (delimiter != npos && delimiter > dot)) return npos;
  return dot;
}

// result is null when the caller discards the return value, so the value is stored only when there
// is somewhere to put it.
void SetResult(tLYNVariant *result, tLYNVariant value) {
  if (result) *result = std::move(value);
}

StorageMediaManager &Manager() { return LYNGetStorageMediaManager(); }

// ---------------------------------------------------------------------------------------------------
// Text helpers: the name itself comes back when there is nothing to take off.

tLYNError ChopStorageExt(tLYNVariant *result, tLYNVariant *name) {
  const tLYNString text = LYNStringArgument(name);
  const size_t dot = ExtensionStart(text.View());
  // Only the last dot counts, so "a/b.tar.gz" becomes "a/b.tar"; with no extension the original
  // variant is handed back unchanged.
  SetResult(result, dot == npos ? *name : tLYNVariant(tLYNString(text.View().substr(0, dot))));
  return ResultOk;
}

tLYNString ExtractStorageExt(tLYNString name) {
  const size_t dot = ExtensionStart(name.View());
  // The dot is kept: "x.txt" gives ".txt", and a name with no extension gives an empty string.
  return dot == npos ? tLYNString() : tLYNString(name.View().substr(dot));
}

tLYNError ExtractStorageName(tLYNVariant *result, tLYNVariant *name) {
  const tLYNString text = LYNStringArgument(name);
  const size_t delimiter = LastDelimiter(text.View());
  // Everything after the last delimiter: "a/b/c.txt" gives "c.txt", and a name ending in a
  // delimiter gives an empty string.
  SetResult(result, delimiter == npos ? *name : tLYNVariant(tLYNString(text.View().substr(delimiter + 1))));
  return ResultOk;
}

tLYNString ExtractStoragePath(tLYNString name) {
  const size_t delimiter = LastDelimiter(name.View());
  // The trailing delimiter is kept: "a/b/c.txt" gives "a/b/", and a bare name gives an empty
  // string.
  return delimiter == npos ? tLYNString() : tLYNString(name.View().substr(0, delimiter + 1));
}

// ---------------------------------------------------------------------------------------------------
// Existence, entries and operations.

int64_t IsExistentStorage(tLYNString name) {
  uint64_t size = 0;
  // Existence is judged by whether the manager can report a size; the size itself is thrown away
  // and the script sees 1 or 0.
  return Manager().getSize(name, size) ? 1 : 0;
}

// A storage-entry dictionary: name, size, flags, then the times that are known.
tLYNVariant EntryObject(const StorageEntry &entry) {
  tLYNVariant value = LYNCreateDictionaryValue();
  iLYNDispatch2 *object = value.RawObject();
  auto set = [&](const tLYNChar *member, const tLYNVariant &v) {
    // MemberEnsure creates the member if it is absent; a failing result code is raised as a script
    // error naming that member.
    RaiseFromResultCode(object->PropertySet(MemberEnsure, member, nullptr, &v, object), member);
  };
  set(u"name", tLYNVariant(entry.Name));
  set(u"size", tLYNVariant(static_cast<int64_t>(entry.Size)));
  set(u"flags", tLYNVariant(static_cast<int64_t>(entry.Flags)));
  // A negative time means unknown, so that member is left out of the dictionary instead of being
  // set.
  if (entry.MTime >= 0) set(u"mtime", tLYNVariant(entry.MTime));
  if (entry.ATime >= 0) set(u"atime", tLYNVariant(entry.ATime));
  if (entry.CTime >= 0) set(u"ctime", tLYNVariant(entry.CTime));
  return value;
}

tLYNVariant Fstat(tLYNString name) {
  StorageEntry entry;
  // A failed lookup answers void rather than raising, so a script can test the result directly.
  if (!Manager().getFileInfo(name, entry)) return tLYNVariant();
  return EntryObject(entry);
}

tLYNVariant IsExistentDirectory(tLYNString name) {
  StorageEntry entry;
  if (!Manager().getFileInfo(name, entry)) return tLYNVariant();
  // Void for a missing entry and 0 for an entry without the directory flag, so the script can tell
  // these two cases apart.
  return tLYNVariant(int64_t{(entry.Flags & LYN_SE_DIRECTORY) ? 1 : 0});
}

// Each answers the manager's operate result unchanged, widened to a script integer.
int64_t DeleteFile(tLYNString name) { return Manager().operate(name, LYN_SM_DELETE_FILE); }
int64_t CreateDirectory(tLYNString name) { return Manager().operate(name, LYN_SM_CREATE_DIRECTORY); }
int64_t RemoveDirectory(tLYNString name) { return Manager().operate(name, LYN_SM_REMOVE_DIRECTORY); }

// ---------------------------------------------------------------------------------------------------
// Directory listings, in the order the scheme lists them.

tLYNVariant Dirlist(tLYNString name) {
  std::vector<tLYNString> names;
  // Unlike fstat, a directory that cannot be listed raises instead of answering void.
  if (!Manager().listNames(name, names)) RaiseError(u"Storages.dirlist: directory not found: " + name);
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  items->Reserve(names.size());
  for (tLYNString &n : names) items->AddString(std::move(n));
  return array;
}

tLYNVariant DirlistEx(tLYNString name) {
  std::vector<StorageEntry> entries;
  if (!Manager().listEntries(name, entries)) RaiseError(u"Storages.dirlistEx: directory not found: " + name);
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  items->Reserve(entries.size());
  for (const StorageEntry &entry : entries) items->Add(EntryObject(entry));
  return array;
}

// ---------------------------------------------------------------------------------------------------
// Whole-storage octets, through the manager (not the engine's hooks).

tLYNVariant OctetLoad(tLYNString name) {
  std::unique_ptr<tLYNBinaryStream> stream(Manager().open(name, 0));
  if (!stream) RaiseError(u"Storages.octetLoad: input file not found: " + name);
  const auto size = static_cast<uint64_t>(stream->GetSize());
  // Storages of 4 GiB or more are refused, because both the read length and the octet length are
  // 32-bit.
  if (size >> 32) RaiseError(u"Storages.octetLoad: too large input: " + name);
  // An empty storage yields an octet variant holding null instead of a zero-length block.
  if (size == 0) return tLYNVariant(static_cast<tLYNVariantOctet *>(nullptr));
  const auto block = tLYNRef<tLYNVariantOctet>::Adopt(LYNAllocateOctet(static_cast<size_t>(size)));
  const uint32_t got = stream->Read(block->Data, static_cast<uint32_t>(size));
  // A short read copies only the bytes actually received into a fresh octet of length got; the
  // larger block is released when block goes out of scope.
  if (got == size) return tLYNVariant(block.Get());
  return tLYNVariant(tLYNRef<tLYNVariantOctet>::Adopt(LYNCreateOctet(block->Data, got)).Get());
}

tLYNError OctetSave(tLYNVariant *result, tLYNVariant *name, tLYNVariant *data) {
  const tLYNVariantOctet *octet = nullptr;
  // A data argument that is not an octet returns its error before anything is opened, so no
  // storage is created or truncated.
  if (const tLYNError er = LYNOctetArgument(data, octet); LYNFailed(er)) return er;
  const tLYNString storage = LYNStringArgument(name);
  std::unique_ptr<tLYNBinaryStream> stream(Manager().open(storage, 1));
  if (!stream) RaiseError(u"Storages.octetSave: output failed: " + storage);
  uint32_t written = stream->Write(octet->Data, octet->Length);
  if (!stream->Commit()) written = 0;  // nothing was stored
  // The stream is destroyed before the result is set, so it is already closed when the script sees
  // the count.
  stream.reset();
  SetResult(result, tLYNVariant(written));
  return ResultOk;
}

}  // namespace

bool StoragesCoreModule::link(iLYNDispatch2 *global) {
  // Fails on a null global; ensureObject must succeed first so that the binder has a Storages
  // object to fill.
  return global && ensureObject(u"Storages", global) && bindAll(global, true);
}

bool StoragesCoreModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool StoragesCoreModule::bindAll(iLYNDispatch2 *global, bool link) {
  // The same list drives both linking and unlinking, so any function added here is also removed by
  // unlink.
  return BindUtil(this, global, u"Storages", link)
      .Function(u"chopStorageExt", &ChopStorageExt)
      .Function(u"extractStorageExt", &ExtractStorageExt)
      .Function(u"extractStorageName", &ExtractStorageName)
      .Function(u"extractStoragePath", &ExtractStoragePath)
      .Function(u"isExistentStorage", &IsExistentStorage)
      .Function(u"fstat", &Fstat)
      .Function(u"deleteFile", &DeleteFile)
      .Function(u"isExistentDirectory", &IsExistentDirectory)
      .Function(u"createDirectory", &CreateDirectory)
      .Function(u"removeDirectory", &RemoveDirectory)
      .Function(u"dirlist", &Dirlist)
      .Function(u"dirlistEx", &DirlistEx)
      .Function(u"octetLoad", &OctetLoad)
      .Function(u"octetSave", &OctetSave)
      .succeeded();
}

void LYNRegisterStoragesCoreModule() { LYNRegisterModule<StoragesCoreModule>(u"StoragesCore"); }
