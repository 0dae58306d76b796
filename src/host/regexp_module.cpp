/*
 * Creates the RegExp class object for its module and registers that module.
 */
#include "host/regexp_module.h"

#include "builtins/regexp_class.h"
#include "host/module_registry.h"

iLYNDispatch2 *RegExpModule::createObject() { return LYNCreateRegExpClass(); }

void LYNRegisterRegExpModule() { LYNRegisterModule<RegExpModule>(u"RegExp"); }
