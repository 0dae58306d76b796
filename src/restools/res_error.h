// The system errors of the executable resource layer: what a failed file or resource operation
// leaves behind, and the system message scripts see after the failing operation's name
// ("FindResourceEx: The specified resource type cannot be found in the image file.").
// These take the place of the operating system's error codes and message table on this platform.
#pragma once
#include <cstdint>

#include "engine/lyn_string.h"

enum class ResCode : uint8_t {
  None,
  FileNotFound,
  PathNotFound,
  CannotOpen,
  AccessDenied,
  NotEnoughMemory,
  InvalidData,
  ReadFault,
  WriteFault,
  DiskFull,
  BadExeFormat,
  ImageTooLarge,
  NoRoomForSection,
  ResourceDataNotFound,
  ResourceTypeNotFound,
  ResourceNameNotFound,
  ResourceLangNotFound,
  InvalidAddress,
  System,  // another operating-system failure, described by its errno
};

struct ResError {
  ResCode Code = ResCode::None;
  int Errno = 0;  // for ResCode::System

  ResError() = default;
  ResError(ResCode code) : Code(code) {}  // NOLINT: codes stand for errors
  explicit operator bool() const { return Code != ResCode::None; }
  friend bool operator==(const ResError &a, const ResError &b) { return a.Code == b.Code && a.Errno == b.Errno; }

  // The error an operating-system call left in errno.
  static ResError FromErrno(int error);
};

// The system message of an error (one sentence ending with "."; empty for ResCode::None).
tLYNString ResErrorMessage(const ResError &error);
