/*
 * Binds the resource type constants and the five resource classes into a script engine's global
 * object, and records one module as the linked one. The resource layer then reaches that module's
 * global object through LinkedGlobal. link makes a fresh language table current, registers
 * LinkedGlobal and then binds. On failure, link unbinds everything with the same passes and calls
 * release. release undoes the table and the source only while they still belong to this module, so
 * a module that was never linked, or that another module replaced, leaves the other module's state
 * alone. The destructor calls release, so a destroyed module is never left as the linked one.
 */
#include "restools/resource_module.h"

#include <functional>

#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"
#include "restools/icon_classes.h"
#include "restools/resource_reader_class.h"
#include "restools/resource_writer_class.h"
#include "restools/version_info_class.h"

namespace {

// The resource type numbers of executables.
constexpr struct {
  // The first pass of bindAll binds each Name as a global integer constant with its Value. The
  // ResourceWriter class binds four of the same values again as its own constants.
  const tLYNChar *Name;
  int32_t Value;
} kResourceTypes[] = {
    {u"rtCursor", 1},        {u"rtBitmap", 2},       {u"rtIcon", 3},          {u"rtMenu", 4},
    {u"rtDialog", 5},        {u"rtString", 6},       {u"rtFontDir", 7},       {u"rtFont", 8},
    {u"rtAccelerator", 9},   {u"rtRcData", 10},      {u"rtMessageTable", 11}, {u"rtGroupCursor", 12},
    {u"rtGroupIcon", 14},    {u"rtVersion", 16},     {u"rtAniCursor", 21},    {u"rtAniIcon", 22},
    {u"rtHtml", 23},
};

// The module whose engine toIcon creates its objects in.
ResourceWriterModule *g_linked = nullptr;

// Null when no module is linked or the linked module has no engine. release clears g_linked and
// unregisters this callback together.
iLYNDispatch2 *LinkedGlobal() {
  ScriptEngine *engine = g_linked ? g_linked->engine() : nullptr;
  return engine ? engine->GlobalObject() : nullptr;
}

}  // namespace

ResourceWriterModule::~ResourceWriterModule() { release(); }

void ResourceWriterModule::release() {
  // The current table is cleared only when it is this module's, so a table another module made
  // current afterwards stays current.
  if (LanguageTable::current() == Languages_.get()) LanguageTable::setCurrent(nullptr);
  Languages_.reset();
  // The same ownership check guards the global source. Only the module that registered
  // LinkedGlobal removes it.
  if (g_linked == this) {
    g_linked = nullptr;
    LYNSetResourceGlobalSource(nullptr);
  }
}

bool ResourceWriterModule::link(iLYNDispatch2 *global) {
  if (!global) return false;
  // The table and the source are set before binding. If binding fails, they are dropped again
  // together with g_linked.
  Languages_ = std::make_unique<LanguageTable>();
  LanguageTable::setCurrent(Languages_.get());
  g_linked = this;
  LYNSetResourceGlobalSource(&LinkedGlobal);
  // Example: if the third pass fails, linking stops there. The unlink call below then runs all six
  // passes, which removes the constants and ResourceIconImage that the first two passes added.
  if (bindAll(global, true)) return true;
  bindAll(global, false);
  release();
  return false;
}

bool ResourceWriterModule::unlink(iLYNDispatch2 *global) {
  // With a null global nothing is unbound and the result is false, but release still runs, so the
  // table is freed either way.
  const bool done = global && bindAll(global, false);
  release();
  return done;
}

bool ResourceWriterModule::bindAll(iLYNDispatch2 *global, bool link) {
  // The passes in link order. Linking stops at the first failure; unlinking runs every pass, so it
  // also takes out what a failed link added.
  const std::function<bool()> passes[] = {
      [&] {
        BindUtil constants(this, global, u"", link);
        for (const auto &t : kResourceTypes) constants.Constant(t.Name, tLYNVariant(t.Value));
        return constants.succeeded();
      },
      [&] {
        return BindUtil(this, global, u"", link)
            .Class(u"ResourceIconImage", new ClassEntryCallback<IconImage>(&IconImage::create))
            .Function(u"fromOctet", &IconImage::fromOctet)
            .Function(u"toOctet", &IconImage::toOctet)
            .Property(u"count", &IconImage::count)
            .Property(u"isCursor", &IconImage::isCursor, &IconImage::setCursor)
            .Function(u"getID", &IconImage::getID)
            .Function(u"setID", &IconImage::setID)
            .Function(u"getImage", &IconImage::getImage)
            .Function(u"setImage", &IconImage::setImage)
            .Function(u"getHotSpot", &IconImage::getHotSpot)
            .Function(u"setHotSpot", &IconImage::setHotSpot)
            .succeeded();
      },
      [&] {
        return BindUtil(this, global, u"", link)
            .Class(u"ResourceIconGroup", new ClassEntryCallback<IconGroup>(&IconGroup::create))
            .Function(u"fromOctet", &IconGroup::fromOctet)
            .Function(u"toOctet", &IconGroup::toOctet)
            .Function(u"fromIcon", &IconGroup::fromIcon)
            .Function(u"toIcon", &IconGroup::toIcon)
            .succeeded();
      },
      [&] {
        return BindUtil(this, global, u"", link)
            .Class(u"ResourceVersionInfo", new ClassEntryCallback<VersionInfo>(&VersionInfo::create))
            .Function(u"fromOctet", &VersionInfo::fromOctet)
            .Function(u"toOctet", &VersionInfo::toOctet)
            .Function(u"changeInfo", &VersionInfo::changeInfo)
            .Function(u"changeString", &VersionInfo::changeString)
            .Function(u"getLangList", &VersionInfo::getLangList)
            .Function(u"addLang", &VersionInfo::addLang)
            .Function(u"removeLang", &VersionInfo::removeLang)
            .Function(u"copyLang", &VersionInfo::copyLang)
            .succeeded();
      },
      [&] {
        return BindUtil(this, global, u"", link)
            .Class(u"ResourceWriter", new ClassEntryCallback<ResourceWriter>(&ResourceWriter::create))
            .Function(u"open", &ResourceWriter::open)
            .Function(u"close", &ResourceWriter::close)
            .Function(u"setLang", &ResourceWriter::setLang)
            .Function(u"write", &ResourceWriter::write)
            .Function(u"clear", &ResourceWriter::clear)
            .Function(u"makeStringTable", &ResourceWriter::makeStringTable)
            .Function(u"getIconDataCount", &ResourceWriter::getIconDataCount)
            .Function(u"makeIconData", &ResourceWriter::makeIconData)
            .Function(u"makeGroupIcon", &ResourceWriter::makeGroupIcon)
            .Constant(u"rtString", tLYNVariant(6))
            .Constant(u"rtRcData", tLYNVariant(10))
            .Constant(u"rtIcon", tLYNVariant(3))
            .Constant(u"rtGroupIcon", tLYNVariant(14))
            .succeeded();
      },
      [&] {
        return BindUtil(this, global, u"", link)
            .Class(u"ResourceReader", new ClassEntryCallback<ResourceReader>(&ResourceReader::create))
            .Function(u"open", &ResourceReader::open)
            .Function(u"close", &ResourceReader::close)
            .Function(u"setLang", &ResourceReader::setLang)
            .Function(u"isExistentResource", &ResourceReader::isExistentResource)
            .Function(u"read", &ResourceReader::read)
            .Function(u"enumTypes", &ResourceReader::enumTypes)
            .Function(u"enumNames", &ResourceReader::enumNames)
            .Function(u"enumLangs", &ResourceReader::enumLangs)
            .succeeded();
      },
  };
  bool ok = true;
  for (const auto &pass : passes) {
    // pass() is evaluated before ok, so an unlink runs every pass even after one fails. Writing ok
    // && pass() would skip the remaining passes and leave their names bound.
    ok = pass() && ok;
    // Only linking stops early. An unlink keeps going and returns false if any pass failed.
    if (!ok && link) break;
  }
  return ok;
}

// Makes the module available under the name "ResourceWriter". Linking happens later, when a script
// requests the module.
void LYNRegisterResourceWriterModule() { LYNRegisterModule<ResourceWriterModule>(u"ResourceWriter"); }
