/*
 * Builds the lookup table once and answers plug-ins' queries from it. The constructor hashes every
 * exported signature text into one of the buckets. Both query methods convert each text to the
 * engine string, so the same hash and comparison apply to every lookup.
 */
#include "plugins/function_exporter.h"

#include "host/module_registry.h"

Exporter::Exporter() {
  for (const tLYNExportedFunction &entry : LYNExportedFunctions()) {
    // The texts are ASCII: each byte becomes one code unit whatever the process code page.
    tLYNString text = tLYNString::FromUtf8(entry.Text);
    // find must use the same registry hash and bucket count to land in the vector this push
    // filled.
    Buckets_[LYNRegistryKeyHash(text) % BucketCount].push_back(Node{std::move(text), entry.Address});
  }
}

void *Exporter::find(const tLYNString &text) const {
  for (const Node &node : Buckets_[LYNRegistryKeyHash(text) % BucketCount])
    if (node.Text == text) return node.Address;
  return nullptr;
}

bool Exporter::QueryByWideNames(const tLYNChar **names, void **functions, uint32_t count) {
  bool all = true;
  for (uint32_t i = 0; i < count; ++i) {
    // A null name yields a null address and makes the call answer false, but the remaining names
    // are still looked up.
    functions[i] = names[i] ? find(tLYNString(names[i])) : nullptr;
    if (!functions[i]) all = false;
  }
  return all;
}

bool Exporter::QueryByNarrowNames(const char **names, void **functions, uint32_t count) {
  bool all = true;
  for (uint32_t i = 0; i < count; ++i) {
    functions[i] = names[i] ? find(tLYNString::FromNarrow(names[i])) : nullptr;
    if (!functions[i]) all = false;
  }
  return all;
}

Exporter &LYNGetFunctionExporter() {
  static Exporter exporter;  // destroyed with the other process-wide registries
  return exporter;
}
