/*
 * Maps each context kind to a readable English name, answering "unknown" for any value not among
 * the eight listed kinds.
 */
#include "compiler/code_generator.h"

const tLYNChar *LYNContextTypeName(int kind) {
  switch (kind) {
    case ctTopLevel: return u"top level script";
    case ctFunction: return u"function";
    case ctExprFunction: return u"function expression";
    case ctProperty: return u"property";
    case ctPropertySetter: return u"property setter";
    case ctPropertyGetter: return u"property getter";
    case ctClass: return u"class";
    case ctSuperClassGetter: return u"super class getter proxy";
    default: return u"unknown";
  }
}
