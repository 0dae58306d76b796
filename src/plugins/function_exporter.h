// The function exporter: the one process-wide object a plug-in receives in "V2Link", from which it looks
// up, by exact signature text, the addresses of the engine and host functions it calls. The table maps
// each text of LYNExportedFunctions() to its address in 64 buckets keyed by the one-at-a-time hash.
#pragma once
#include <span>
#include <vector>

#include "engine/lyn_string.h"

// The interface as plug-ins see it: two operations in this slot order, no destructor slot.
class iPXCFunctionExporter {
 public:
  // For each of `count` texts: functions[i] = the address under names[i], or null when the text is not
  // in the table. True when every text was found.
  /* 0 */ virtual bool QueryByWideNames(const tLYNChar **names, void **functions, uint32_t count) = 0;
  // The same for texts in the process code page.
  /* 1 */ virtual bool QueryByNarrowNames(const char **names, void **functions, uint32_t count) = 0;

 protected:
  ~iPXCFunctionExporter() = default;
};

// One entry of the exported table: its signature text (ASCII) and the C-callable address.
struct tLYNExportedFunction {
  const char *Text;
  void *Address;
};

// The whole table in its fixed order.
std::span<const tLYNExportedFunction> LYNExportedFunctions();

class Exporter final : public iPXCFunctionExporter {
 public:
  Exporter();
  Exporter(const Exporter &) = delete;
  Exporter &operator=(const Exporter &) = delete;

  bool QueryByWideNames(const tLYNChar **names, void **functions, uint32_t count) override;
  bool QueryByNarrowNames(const char **names, void **functions, uint32_t count) override;

  // The address under the text, or null.
  void *find(const tLYNString &text) const;

  static constexpr uint32_t BucketCount = 64;

 private:
  struct Node {
    tLYNString Text;
    void *Address;
  };
  std::vector<Node> Buckets_[BucketCount];
};

// The process-wide exporter, built on first use and kept until the process ends.
Exporter &LYNGetFunctionExporter();
