// RegExpModule: the host module "RegExp", which publishes the RegExp class as the global "RegExp".
#pragma once
#include "host/script_module.h"

class RegExpModule : public SingleObjectModule {
 public:
  const tLYNChar *objectName() const override { return u"RegExp"; }
  // A new RegExp class object (one reference).
  iLYNDispatch2 *createObject() override;
};

// Registers the module as "RegExp".
void LYNRegisterRegExpModule();
