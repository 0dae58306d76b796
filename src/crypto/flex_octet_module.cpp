/*
 * Binds the FlexOctet script class, with its methods and length property, onto a global object.
 * link and unlink share one binding list and differ only in the flag passed to BindUtil, so the
 * members unlink removes are exactly those link adds. A null global makes both fail without
 * binding anything. LYNRegisterFlexOctetModule enters the module in the registry under
 * "FlexOctet".
 */
#include "crypto/flex_octet_module.h"

#include "crypto/flexible_octet.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"

bool FlexibleOctetModule::link(iLYNDispatch2 *global) { return global && bindAll(global, true); }

bool FlexibleOctetModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool FlexibleOctetModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"", link)
      .Class(u"FlexOctet", new ClassEntryCallback<FlexibleOctet>(&FlexibleOctet::Create))
      .Function(u"assign", &FlexibleOctet::assign)
      .Function(u"indexOf", &FlexibleOctet::indexOfMethod)
      .Function(u"replace", &FlexibleOctet::replace)
      .Function(u"save", &FlexibleOctet::save)
      .Function(u"load", &FlexibleOctet::load)
      .Function(u"toOctet", &FlexibleOctet::toOctet)
      .Function(u"toString", &FlexibleOctet::toString)
      .Function(u"compare", &FlexibleOctet::compareMethod)
      .Function(u"clear", &FlexibleOctet::clear)
      .Function(u"erase", &FlexibleOctet::erase)
      .Property(u"length", &FlexibleOctet::length, &FlexibleOctet::setLength)
      .succeeded();
}

void LYNRegisterFlexOctetModule() { LYNRegisterModule<FlexibleOctetModule>(u"FlexOctet"); }
