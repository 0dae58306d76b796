// The resource scheme (res://): read-only access to the program's own raw-data blobs.
//
// res://./rcdata/name opens a copy of the raw-data blob "name" (names are matched lower-cased, without
// regard to case) from the program's resource table; only the directory "/rcdata/" exists and the
// domain is ignored. Each open hands the caller a new memory stream of its own. The scheme has no
// state: the blobs belong to the program's resource table.
#pragma once
#include "storage/storage_media.h"

class ResourceMediaScheme : public StorageMediaScheme {
 public:
  void getInfo(StorageSchemeInfo &info) override;
  // Mode 0 only; null for a missing blob or another directory.
  tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t mode) override;
  // The blob's size when it exists.
  bool getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) override;
  // Blobs are neither described nor listed, and nothing is done to them.
  bool getFileInfo(const tLYNString &, const tLYNString &, StorageEntry &) override { return false; }
  bool listNames(const tLYNString &, const tLYNString &, std::vector<tLYNString> &) override { return false; }
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  bool getLocalName(const tLYNString &, const tLYNString &, tLYNString &) override { return false; }
  int32_t operate(const tLYNString &, const tLYNString &, int32_t) override { return 0; }
  bool listEntries(const tLYNString &, const tLYNString &, std::vector<StorageEntry> &) override { return false; }
};

// Registers the process-wide resource scheme with the process-wide manager.
bool LYNRegisterResourceMedia();
