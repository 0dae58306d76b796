/*
 * Maps errno values onto the resource layer's error codes and turns each code into the
 * one-sentence system message that scripts see. FromErrno folds related errno values into one
 * code. Any value it does not list becomes System with the errno kept. ResErrorMessage gives a
 * fixed sentence per code, and for System it takes the text from strerror.
 */
#include "restools/res_error.h"

#include <cerrno>
#include <cstring>

// Several errno values share one code: ENAMETOOLONG and ELOOP both come out as PathNotFound. Only
// the System case sets Errno, so two mapped errors compare equal whenever their codes do.
ResError ResError::FromErrno(int error) {
  switch (error) {
    case ENOENT: return ResCode::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ResCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ResCode::AccessDenied;
    case EMFILE:
    case ENFILE: return ResCode::CannotOpen;
    case ENOMEM: return ResCode::NotEnoughMemory;
    case ENOSPC:
    case EDQUOT: return ResCode::DiskFull;
    case EFBIG: return ResCode::ImageTooLarge;
    case EIO: return ResCode::ReadFault;
    // The unmapped errno is kept, so the message can describe it and equality can tell two System
    // errors apart.
    default: {
      ResError e(ResCode::System);
      e.Errno = error;
      return e;
    }
  }
}

tLYNString ResErrorMessage(const ResError &error) {
  switch (error.Code) {
    case ResCode::None: return tLYNString();
    case ResCode::FileNotFound: return u"The system cannot find the file specified.";
    case ResCode::PathNotFound: return u"The system cannot find the path specified.";
    case ResCode::CannotOpen: return u"The system cannot open the file.";
    case ResCode::AccessDenied: return u"Access is denied.";
    case ResCode::NotEnoughMemory: return u"Not enough memory resources are available to process this command.";
    case ResCode::InvalidData: return u"The data is invalid.";
    case ResCode::ReadFault: return u"The system cannot read from the specified device.";
    case ResCode::WriteFault: return u"The system cannot write to the specified device.";
    case ResCode::DiskFull: return u"There is not enough space on the disk.";
    case ResCode::BadExeFormat: return u"The file is not a valid Windows executable image.";
    case ResCode::ImageTooLarge: return u"The image would be larger than an executable can be.";
    case ResCode::NoRoomForSection: return u"The image has no room for another section header.";
    case ResCode::ResourceDataNotFound: return u"The specified image file did not contain a resource section.";
    case ResCode::ResourceTypeNotFound: return u"The specified resource type cannot be found in the image file.";
    case ResCode::ResourceNameNotFound: return u"The specified resource name cannot be found in the image file.";
    case ResCode::ResourceLangNotFound:
      return u"The specified resource language ID cannot be found in the image file.";
    case ResCode::InvalidAddress: return u"Attempt to access invalid address.";
    case ResCode::System: {
      // The period is appended so this message ends with "." like the fixed sentences do.
      tLYNString text = tLYNString::FromNarrow(std::strerror(error.Errno));
      return text + u".";
    }
  }
  // Reached only for a Code outside the enumerators, such as one cast from a raw byte. It yields
  // the same empty text as None.
  return tLYNString();
}
