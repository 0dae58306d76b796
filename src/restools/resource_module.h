// ResourceWriterModule: the host module "ResourceWriter", linked on request. Linking builds the
// language table, adds the resource type constants and the classes ResourceIconImage,
// ResourceIconGroup, ResourceVersionInfo, ResourceWriter and ResourceReader, in this order (any failure
// fails the link, and what was added is taken out again); unlinking removes the same names and
// releases the language table. The module owns the table while it is linked.
#pragma once
#include <memory>

#include "host/script_module.h"
#include "restools/language_table.h"

class ResourceWriterModule : public ScriptModule {
 public:
  ~ResourceWriterModule() override;
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
  void release();

  std::unique_ptr<LanguageTable> Languages_;
};

// Registers the module as "ResourceWriter".
void LYNRegisterResourceWriterModule();
