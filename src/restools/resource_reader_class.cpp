/*
 * Gives scripts a reader over an executable's resources. open resolves a storage name to a local
 * file and loads it into a ResourceLibrary. read and isExistentResource look up a type and name
 * with the reader's current language. The enum methods list identifiers or languages in the file's
 * order. Each method returns void when nothing is loaded. Lookup failures are raised as script
 * errors named after the system function they correspond to, and the code after each raise relies
 * on the raise not returning.
 */
#include "restools/resource_reader_class.h"

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "host/host_arguments.h"

namespace {

// Builds a script array of the identifiers in the order given, converting each with
// LYNResourceIdValue.
tLYNVariant IdArray(const std::vector<const ResourceId *> &ids) {
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  items->Reserve(ids.size());
  for (const ResourceId *id : ids) items->Add(LYNResourceIdValue(*id));
  return array;
}

}  // namespace

tLYNError ResourceReader::create(ResourceReader **out, int32_t count, tLYNVariant **args) {
  auto reader = std::make_unique<ResourceReader>();
  // The storage argument is optional. Without it the reader starts closed, and open's return value
  // is ignored here.
  if (const tLYNVariant *storage = LYNOptionalArgument(count, args, 0)) reader->open(LYNStringArgument(storage));
  *out = reader.release();
  return ResultOk;
}

int64_t ResourceReader::open(tLYNString storage) {
  // The previous file is released first, so a failed or fileless open leaves the reader closed
  // rather than still holding the old library.
  Library_.reset();
  const std::optional<std::string> file = LYNStorageLocalFile(storage);
  // A storage that has no local file gives 0 without raising an error.
  if (!file) return 0;
  auto library = std::make_unique<ResourceLibrary>();
  // A load failure is reported as "LoadLibraryEx". Library_ is assigned only after this line.
  if (const ResError e = library->load(*file)) LYNRaiseResourceError(u"LoadLibraryEx", e);
  Library_ = std::move(library);
  return 1;
}

bool ResourceReader::isExistentResource(tLYNVariant type, tLYNVariant name) {
  ResourceId typeId, nameId;
  const ResourceLang *found = nullptr;
  // Short-circuit order: no library, an argument that is not a valid id, or any error from find
  // all give false without raising. find returns an error value, so the negation means "found".
  return Library_ && LYNResourceIdArgument(type, typeId) && LYNResourceIdArgument(name, nameId) &&
         !Library_->find(typeId, nameId, language(), found);
}

tLYNVariant ResourceReader::read(tLYNVariant type, tLYNVariant name) {
  if (!Library_) RaiseError(u"target not opened.");
  ResourceId typeId, nameId;
  if (!LYNResourceIdArgument(type, typeId) || !LYNResourceIdArgument(name, nameId))
    RaiseError(u"invalid name or type.");
  const ResourceLang *found = nullptr;
  // find has already applied the language fallbacks of ResourceTree::find. found is non-null once
  // this line returns.
  if (const ResError e = Library_->find(typeId, nameId, language(), found)) LYNRaiseResourceError(u"FindResourceEx", e);
  std::vector<uint8_t> bytes;
  if (const ResError e = Library_->read(*found, bytes)) LYNRaiseResourceError(u"LoadResource", e);
  return LYNOctetValue(bytes);
}

tLYNVariant ResourceReader::enumTypes() {
  if (!Library_) return tLYNVariant();
  const ResourceTree &tree = Library_->tree();
  // An image with no resource directory raises ResourceDataNotFound. A directory that lists no
  // types gives an empty array instead.
  if (!tree.hasDirectory()) LYNRaiseResourceError(u"EnumResourceTypes", ResCode::ResourceDataNotFound);
  std::vector<const ResourceId *> ids;
  for (const ResourceType &t : tree.types()) ids.push_back(&t.Id);
  return IdArray(ids);
}

tLYNVariant ResourceReader::enumNames(tLYNVariant type) {
  if (!Library_) return tLYNVariant();
  std::vector<const ResourceId *> ids;
  ResourceId typeId;
  // A type argument that is not a valid id gives an empty array, not an error.
  if (LYNResourceIdArgument(type, typeId)) {
    const ResourceTree &tree = Library_->tree();
    if (!tree.hasDirectory()) LYNRaiseResourceError(u"EnumResourceNames", ResCode::ResourceDataNotFound);
    const ResourceType *t = tree.findType(typeId);
    if (!t) LYNRaiseResourceError(u"EnumResourceNames", ResCode::ResourceTypeNotFound);
    for (const ResourceName &n : t->Names) ids.push_back(&n.Id);
  }
  return IdArray(ids);
}

tLYNVariant ResourceReader::enumLangs(tLYNVariant type, tLYNVariant name) {
  if (!Library_) return tLYNVariant();
  std::vector<int64_t> langs;
  ResourceId typeId, nameId;
  if (LYNResourceIdArgument(type, typeId) && LYNResourceIdArgument(name, nameId)) {
    const ResourceTree &tree = Library_->tree();
    if (!tree.hasDirectory()) LYNRaiseResourceError(u"EnumResourceLanguages", ResCode::ResourceDataNotFound);
    const ResourceType *t = tree.findType(typeId);
    if (!t) LYNRaiseResourceError(u"EnumResourceLanguages", ResCode::ResourceTypeNotFound);
    const ResourceName *n = ResourceTree::findName(*t, nameId);
    if (!n) LYNRaiseResourceError(u"EnumResourceLanguages", ResCode::ResourceNameNotFound);
    // Languages are listed in the order they were read from the file, not sorted.
    for (const ResourceLang &l : n->Langs) langs.push_back(l.Lang);
  }
  return LYNIntegerArrayValue(langs);
}
