/*
 * ResourceWriter is the script class over ResourceUpdate: open starts a transaction on the local
 * file behind a storage name, write and clear change resources in the current language, and close
 * ends the transaction. Modified_ records whether anything changed, and close commits only then
 * and only when commit is not false. drop, called by the destructor and at the start of open,
 * discards an open transaction without writing. The helpers build string-table blocks and icon
 * resources from octet values without needing an open transaction.
 */
#include "restools/resource_writer_class.h"

#include <algorithm>

#include "engine/errors.h"
#include "host/host_arguments.h"
#include "restools/icon_data.h"
#include "storage/storage_media.h"

namespace {

// 4 GiB: ReadStorage refuses files at or above it, so every size fits the 32-bit reads below and
// the update's 32-bit size limit.
constexpr uint64_t kLargestFile = uint64_t{1} << 32;
constexpr int32_t kStringTableItems = 16;

// The whole contents of a storage; false when the storage cannot be opened.
bool ReadStorage(const tLYNString &storage, std::vector<uint8_t> &out) {
  std::unique_ptr<tLYNBinaryStream> stream(LYNGetStorageMediaManager().open(storage, 0));
  if (!stream) return false;
  // A negative size is taken as 0.
  const int64_t size = std::max<int64_t>(stream->GetSize(), 0);
  if (static_cast<uint64_t>(size) >= kLargestFile) RaiseError(u"too large file:" + storage);
  out.resize(static_cast<size_t>(size));
  size_t got = 0;
  // Read may return fewer bytes than asked; a zero read ends the loop, and the vector is shrunk to
  // what was actually read.
  while (got < out.size()) {
    const uint32_t n = stream->Read(out.data() + got, static_cast<uint32_t>(out.size() - got));
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return true;
}

}  // namespace

ResourceWriter::~ResourceWriter() { drop(); }

void ResourceWriter::drop() {
  // end(true) leaves the file unchanged; its result is ignored here.
  if (Update_ && Update_->active()) Update_->end(true);
  Update_.reset();
  Modified_ = false;
}

tLYNError ResourceWriter::create(ResourceWriter **out, int32_t count, tLYNVariant **args) {
  auto writer = std::make_unique<ResourceWriter>();
  // With a storage argument the file is opened at once; a second argument, when given, becomes the
  // delete-existing flag.
  if (const tLYNVariant *storage = LYNOptionalArgument(count, args, 0)) {
    const tLYNVariant *flag = LYNOptionalArgument(count, args, 1);
    writer->open(LYNStringArgument(storage), flag ? std::optional<bool>(static_cast<bool>(*flag)) : std::nullopt);
  }
  *out = writer.release();
  return ResultOk;
}

int64_t ResourceWriter::open(tLYNString storage, std::optional<bool> deleteExisting) {
  drop();
  const std::optional<std::string> file = LYNStorageLocalFile(storage);
  // No local file: the result is 0 and the writer stays closed.
  if (!file) return 0;
  auto update = std::make_unique<ResourceUpdate>();
  const bool deleting = deleteExisting.value_or(false);
  // Update_ is set only after begin succeeded.
  if (const ResError e = update->begin(*file, deleting)) LYNRaiseResourceError(u"BeginUpdateResource", e);
  Update_ = std::move(update);
  // Deleting every resource is a change, so close commits it even without any write.
  Modified_ = deleting;  // deleting every resource is a change
  return 1;
}

void ResourceWriter::close(std::optional<bool> commit) {
  if (!Update_) return;
  // Update_ is taken out before end, so the writer is closed even when end raises.
  std::unique_ptr<ResourceUpdate> update = std::move(Update_);
  // Commit defaults to true; open followed by close without a change discards, leaving the file
  // untouched.
  const bool discard = !commit.value_or(true) || !Modified_;
  Modified_ = false;
  if (const ResError e = update->end(discard)) LYNRaiseResourceError(u"EndUpdateResource", e);
}

tLYNResult<void> ResourceWriter::write(tLYNVariant type, tLYNVariant name, tLYNVariant data) {
  // Without an open transaction the call fails with ErrorFail.
  if (!Update_) return tLYNFailure{ErrorFail};
  ResourceId typeId, nameId;
  if (!LYNResourceIdArgument(type, typeId) || !LYNResourceIdArgument(name, nameId))
    return tLYNFailure{ErrorInvalidParameter};
  const uint8_t *bytes = nullptr;
  size_t size = 0;
  std::vector<uint8_t> contents;
  if (data.IsString()) {
    // A string names a storage whose whole contents become the resource; a storage that cannot be
    // opened returns success without any change.
    if (!ReadStorage(tLYNString(data.RawString()), contents)) return {};
    bytes = contents.data();
    size = contents.size();
  } else if (data.IsOctet()) {
    LYNOctetBytes(data, bytes, size);
    // An empty octet writes nothing and leaves Modified_ as it was.
    if (size == 0) return {};
  } else {
    RaiseError(u"unknown data type");
  }
  // language() is the value last set through setLang, neutral (0) until then.
  if (const ResError e = Update_->update(typeId, nameId, language(), bytes, size))
    LYNRaiseResourceError(u"UpdateResource", e);
  Modified_ = true;
  return {};
}

tLYNResult<void> ResourceWriter::clear(tLYNVariant type, tLYNVariant name) {
  if (!Update_) return tLYNFailure{ErrorFail};
  ResourceId typeId, nameId;
  if (!LYNResourceIdArgument(type, typeId) || !LYNResourceIdArgument(name, nameId))
    return tLYNFailure{ErrorInvalidParameter};
  // Only the resource of the current language is removed.
  if (const ResError e = Update_->remove(typeId, nameId, language())) LYNRaiseResourceError(u"UpdateResource", e);
  Modified_ = true;
  return {};
}

// ---------------------------------------------------------------------------------------------------
// Helpers

tLYNVariant ResourceWriter::makeStringTable(tLYNVariant items) {
  iLYNDispatch2 *object = items.ObjectOrNull();
  // A non-object argument gives the empty value.
  if (!object) return tLYNVariant();
  std::vector<uint8_t> block;
  // The block always has 16 entries, each a 16-bit little-endian length in UTF-16 units followed
  // by those units little-endian; a missing or non-string item becomes a zero-length entry. "Hi"
  // gives 02 00 48 00 69 00.
  for (int32_t i = 0; i < kStringTableItems; ++i) {
    tLYNVariant item;
    tLYNString text;
    if (LYNSucceeded(object->PropertyGetByIndex(0, i, &item, object)) && item.IsString())
      text = tLYNString(item.RawString());
    // An entry's length is 16 bits; a longer text cannot be stored.
    if (text.Length() > 0xffff) RaiseError(u"too long string for a string table: " + tLYNString::FromInteger(i));
    block.push_back(static_cast<uint8_t>(text.Length()));
    block.push_back(static_cast<uint8_t>(text.Length() >> 8));
    for (char16_t c : text.View()) {
      block.push_back(static_cast<uint8_t>(c));
      block.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return LYNOctetValue(block);
}

int64_t ResourceWriter::getIconDataCount(tLYNVariant icon) {
  const uint8_t *data;
  size_t size;
  // A value that is not an octet counts 0 images.
  return LYNOctetBytes(icon, data, size) ? IconFileImageCount(data, size) : 0;
}

tLYNVariant ResourceWriter::makeIconData(tLYNVariant icon, int64_t index) {
  const uint8_t *data;
  size_t size;
  std::vector<uint8_t> image;
  // The index is range-checked before it is narrowed to 32 bits.
  if (LYNOctetBytes(icon, data, size) && index >= 0 && index <= UINT32_MAX &&
      IconFileImageData(data, size, static_cast<uint32_t>(index), image))
    return LYNOctetValue(image);
  return tLYNVariant();
}

tLYNVariant ResourceWriter::makeGroupIcon(tLYNVariant icon, int64_t firstId) {
  const uint8_t *data;
  size_t size;
  std::vector<uint8_t> group;
  // firstId is narrowed to 32 bits without a range check.
  if (LYNOctetBytes(icon, data, size) && IconFileGroup(data, size, static_cast<uint32_t>(firstId), group))
    return LYNOctetValue(group);
  return tLYNVariant();
}
