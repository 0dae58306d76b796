// The built-in classes every engine's global object starts with, in the order they are stored there.
#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "builtins/exception_class.h"
#include "engine/global_classes.h"

namespace {

const tLYNGlobalClass kBuiltinClasses[] = {
    {u"Array", LYNCreateArrayClass},
    {u"Dictionary", LYNCreateDictionaryClass},
    {u"Exception", LYNCreateExceptionClass},
};

}  // namespace

tLYNGlobalClassTable &LYNGlobalClassTable() {
  static tLYNGlobalClassTable table{kBuiltinClasses, std::size(kBuiltinClasses)};
  return table;
}
