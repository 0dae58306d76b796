#include "restools/resource_reader_class.h"

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "host/host_arguments.h"

namespace {

void SetResult(tLYNVariant *result, tLYNVariant value) {
  if (result) *result = std::move(value);
}

}  // namespace

tLYNError ResourceReader::create(ResourceReader **out, int32_t count, tLYNVariant **args) {
  auto reader = std::make_unique<ResourceReader>();
  if (const tLYNVariant *storage = LYNOptionalArgument(count, args, 0)) {
    if (const tLYNError e = reader->openFile(LYNStringArgument(storage), nullptr); LYNFailed(e)) return e;
  }
  *out = reader.release();
  return ResultOk;
}

tLYNError ResourceReader::open(tLYNVariant *result, tLYNVariant *storage) {
  return openFile(LYNStringArgument(storage), result);
}

tLYNError ResourceReader::openFile(const tLYNString &storage, tLYNVariant *result) {
  Library_.reset();
  SetResult(result, tLYNVariant(int64_t{0}));
  const std::optional<std::string> file = LYNStorageLocalFile(storage);
  if (!file) return ResultOk;
  auto library = std::make_unique<ResourceLibrary>();
  if (const ResError e = library->load(*file)) LYNRaiseResourceError(u"LoadLibraryEx", e);
  Library_ = std::move(library);
  SetResult(result, tLYNVariant(int64_t{1}));
  return ResultOk;
}

tLYNError ResourceReader::close(tLYNVariant *) {
  Library_.reset();
  return ResultOk;
}

tLYNError ResourceReader::isExistentResource(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name) {
  ResourceId typeId, nameId;
  const ResourceLang *found = nullptr;
  const bool exists = Library_ && LYNResourceIdArgument(type, typeId) && LYNResourceIdArgument(name, nameId) &&
                      !Library_->find(typeId, nameId, language(), found);
  SetResult(result, tLYNVariant(exists));
  return ResultOk;
}

tLYNError ResourceReader::read(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name) {
  if (!Library_) RaiseError(u"target not opened.");
  ResourceId typeId, nameId;
  if (!LYNResourceIdArgument(type, typeId) || !LYNResourceIdArgument(name, nameId))
    RaiseError(u"invalid name or type.");
  const ResourceLang *found = nullptr;
  if (const ResError e = Library_->find(typeId, nameId, language(), found)) LYNRaiseResourceError(u"FindResourceEx", e);
  std::vector<uint8_t> bytes;
  if (const ResError e = Library_->read(*found, bytes)) LYNRaiseResourceError(u"LoadResource", e);
  SetResult(result, LYNOctetValue(bytes));
  return ResultOk;
}

tLYNError ResourceReader::enumTypes(tLYNVariant *result) {
  if (!Library_) {
    SetResult(result, tLYNVariant());
    return ResultOk;
  }
  const ResourceTree &tree = Library_->tree();
  if (!tree.hasDirectory()) LYNRaiseResourceError(u"EnumResourceTypes", ResCode::ResourceDataNotFound);
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  for (const ResourceType &t : tree.types()) items->Add(LYNResourceIdValue(t.Id));
  SetResult(result, std::move(array));
  return ResultOk;
}

tLYNError ResourceReader::enumNames(tLYNVariant *result, tLYNVariant *type) {
  if (!Library_) {
    SetResult(result, tLYNVariant());
    return ResultOk;
  }
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  ResourceId typeId;
  if (LYNResourceIdArgument(type, typeId)) {
    const ResourceTree &tree = Library_->tree();
    if (!tree.hasDirectory()) LYNRaiseResourceError(u"EnumResourceNames", ResCode::ResourceDataNotFound);
    const ResourceType *t = tree.findType(typeId);
    if (!t) LYNRaiseResourceError(u"EnumResourceNames", ResCode::ResourceTypeNotFound);
    for (const ResourceName &n : t->Names) items->Add(LYNResourceIdValue(n.Id));
  }
  SetResult(result, std::move(array));
  return ResultOk;
}

tLYNError ResourceReader::enumLangs(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name) {
  if (!Library_) {
    SetResult(result, tLYNVariant());
    return ResultOk;
  }
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  ResourceId typeId, nameId;
  if (LYNResourceIdArgument(type, typeId) && LYNResourceIdArgument(name, nameId)) {
    const ResourceTree &tree = Library_->tree();
    if (!tree.hasDirectory()) LYNRaiseResourceError(u"EnumResourceLanguages", ResCode::ResourceDataNotFound);
    const ResourceType *t = tree.findType(typeId);
    if (!t) LYNRaiseResourceError(u"EnumResourceLanguages", ResCode::ResourceTypeNotFound);
    const ResourceName *n = ResourceTree::findName(*t, nameId);
    if (!n) LYNRaiseResourceError(u"EnumResourceLanguages", ResCode::ResourceNameNotFound);
    for (const ResourceLang &l : n->Langs) items->Add(tLYNVariant(int64_t{l.Lang}));
  }
  SetResult(result, std::move(array));
  return ResultOk;
}
