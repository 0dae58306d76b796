// FlexibleOctetModule (module "FlexOctet"): the global class `FlexOctet`, a growable byte buffer whose
// native object is a FlexibleOctet and whose instances are FlexibleOctetBaseObjects. Unlink removes the
// class; instances made before keep working.
#pragma once
#include "host/script_module.h"

class FlexibleOctetModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "FlexOctet".
void LYNRegisterFlexOctetModule();
