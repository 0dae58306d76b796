#include "restools/resource_writer_class.h"

#include <algorithm>

#include "engine/errors.h"
#include "host/host_arguments.h"
#include "restools/icon_data.h"
#include "storage/storage_media.h"

namespace {

constexpr uint64_t kLargestFile = uint64_t{1} << 32;
constexpr int32_t kStringTableItems = 16;

void SetResult(tLYNVariant *result, tLYNVariant value) {
  if (result) *result = std::move(value);
}

// The whole contents of a storage; false when the storage cannot be opened.
bool ReadStorage(const tLYNString &storage, std::vector<uint8_t> &out) {
  std::unique_ptr<tLYNBinaryStream> stream(LYNGetStorageMediaManager().open(storage, 0));
  if (!stream) return false;
  const int64_t size = std::max<int64_t>(stream->GetSize(), 0);
  if (static_cast<uint64_t>(size) >= kLargestFile) RaiseError(u"too large file:" + storage);
  out.resize(static_cast<size_t>(size));
  size_t got = 0;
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
  if (Update_ && Update_->active()) Update_->end(true);
  Update_.reset();
  Modified_ = false;
}

tLYNError ResourceWriter::create(ResourceWriter **out, int32_t count, tLYNVariant **args) {
  auto writer = std::make_unique<ResourceWriter>();
  if (const tLYNVariant *storage = LYNOptionalArgument(count, args, 0)) {
    const tLYNVariant *flag = LYNOptionalArgument(count, args, 1);
    if (const tLYNError e = writer->openFile(LYNStringArgument(storage), flag && static_cast<bool>(*flag), nullptr);
        LYNFailed(e))
      return e;
  }
  *out = writer.release();
  return ResultOk;
}

tLYNError ResourceWriter::open(tLYNVariant *result, int32_t count, tLYNVariant **args) {
  if (count < 1) return ErrorBadParameterCount;
  const tLYNVariant *flag = LYNOptionalArgument(count, args, 1);
  return openFile(LYNStringArgument(args[0]), flag && static_cast<bool>(*flag), result);
}

tLYNError ResourceWriter::openFile(const tLYNString &storage, bool deleteExisting, tLYNVariant *result) {
  drop();
  SetResult(result, tLYNVariant(int64_t{0}));
  const std::optional<std::string> file = LYNStorageLocalFile(storage);
  if (!file) return ResultOk;
  auto update = std::make_unique<ResourceUpdate>();
  if (const ResError e = update->begin(*file, deleteExisting)) LYNRaiseResourceError(u"BeginUpdateResource", e);
  Update_ = std::move(update);
  Modified_ = deleteExisting;  // deleting every resource is a change
  SetResult(result, tLYNVariant(int64_t{1}));
  return ResultOk;
}

tLYNError ResourceWriter::close(tLYNVariant *, int32_t count, tLYNVariant **args) {
  if (!Update_) return ResultOk;
  const tLYNVariant *flag = LYNOptionalArgument(count, args, 0);
  const bool commit = !flag || static_cast<bool>(*flag);
  std::unique_ptr<ResourceUpdate> update = std::move(Update_);
  const bool discard = !commit || !Modified_;
  Modified_ = false;
  if (const ResError e = update->end(discard)) LYNRaiseResourceError(u"EndUpdateResource", e);
  return ResultOk;
}

tLYNError ResourceWriter::write(tLYNVariant *, tLYNVariant *type, tLYNVariant *name, tLYNVariant *data) {
  if (!Update_) return ErrorFail;
  ResourceId typeId, nameId;
  if (!LYNResourceIdArgument(type, typeId) || !LYNResourceIdArgument(name, nameId)) return ErrorInvalidParameter;
  const uint8_t *bytes = nullptr;
  size_t size = 0;
  std::vector<uint8_t> contents;
  if (data->IsString()) {
    if (!ReadStorage(tLYNString(data->RawString()), contents)) return ResultOk;
    bytes = contents.data();
    size = contents.size();
  } else if (data->IsOctet()) {
    LYNOctetBytes(data, bytes, size);
    if (size == 0) return ResultOk;
  } else {
    RaiseError(u"unknown data type");
  }
  if (const ResError e = Update_->update(typeId, nameId, language(), bytes, size))
    LYNRaiseResourceError(u"UpdateResource", e);
  Modified_ = true;
  return ResultOk;
}

tLYNError ResourceWriter::clear(tLYNVariant *, tLYNVariant *type, tLYNVariant *name) {
  if (!Update_) return ErrorFail;
  ResourceId typeId, nameId;
  if (!LYNResourceIdArgument(type, typeId) || !LYNResourceIdArgument(name, nameId)) return ErrorInvalidParameter;
  if (const ResError e = Update_->remove(typeId, nameId, language())) LYNRaiseResourceError(u"UpdateResource", e);
  Modified_ = true;
  return ResultOk;
}

// ---------------------------------------------------------------------------------------------------
// Helpers

tLYNError ResourceWriter::makeStringTable(tLYNVariant *result, tLYNVariant *items) {
  if (!items->IsObject() || !items->RawObject()) {
    SetResult(result, tLYNVariant());
    return ResultOk;
  }
  iLYNDispatch2 *object = items->RawObject();
  std::vector<uint8_t> block;
  for (int32_t i = 0; i < kStringTableItems; ++i) {
    tLYNVariant item;
    std::u16string_view text;
    tLYNString held;
    if (LYNSucceeded(object->PropertyGetByIndex(0, i, &item, object)) && item.IsString()) {
      held = tLYNString(item.RawString());
      text = held.View();
    }
    // An entry's length is 16 bits; a longer text cannot be stored.
    if (text.size() > 0xffff) RaiseError(u"too long string for a string table: " + tLYNString::FromInteger(i));
    block.push_back(static_cast<uint8_t>(text.size()));
    block.push_back(static_cast<uint8_t>(text.size() >> 8));
    for (char16_t c : text) {
      block.push_back(static_cast<uint8_t>(c));
      block.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  SetResult(result, LYNOctetValue(block));
  return ResultOk;
}

tLYNError ResourceWriter::getIconDataCount(tLYNVariant *result, tLYNVariant *icon) {
  const uint8_t *data;
  size_t size;
  const bool octet = LYNOctetBytes(icon, data, size);
  SetResult(result, tLYNVariant(int64_t{octet ? IconFileImageCount(data, size) : 0}));
  return ResultOk;
}

tLYNError ResourceWriter::makeIconData(tLYNVariant *result, tLYNVariant *icon, tLYNVariant *index) {
  const uint8_t *data;
  size_t size;
  std::vector<uint8_t> image;
  const int64_t i = index->AsInteger();
  if (LYNOctetBytes(icon, data, size) && i >= 0 && i <= UINT32_MAX &&
      IconFileImageData(data, size, static_cast<uint32_t>(i), image))
    SetResult(result, LYNOctetValue(image));
  else
    SetResult(result, tLYNVariant());
  return ResultOk;
}

tLYNError ResourceWriter::makeGroupIcon(tLYNVariant *result, tLYNVariant *icon, tLYNVariant *firstId) {
  const uint8_t *data;
  size_t size;
  std::vector<uint8_t> group;
  const auto first = static_cast<uint32_t>(firstId->AsInteger());
  if (LYNOctetBytes(icon, data, size) && IconFileGroup(data, size, first, group))
    SetResult(result, LYNOctetValue(group));
  else
    SetResult(result, tLYNVariant());
  return ResultOk;
}
