// SPDX-License-Identifier: GPL-2.0-or-later
#include "dos_error.h"

#include <cerrno>

namespace platform {

DosErrorCode DosErrorFromErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kShortWrite;
    case ENOMEM:
      return kOutOfMemory;
    default:  // EACCES, EISDIR, EPERM, EROFS, ETXTBSY and the rest: the access is refused
      return kAccessDenied;
  }
}

}  // namespace platform
