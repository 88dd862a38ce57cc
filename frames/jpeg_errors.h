#pragma once
// The error handling that the JPEG encoder and decoder share: libjpeg's own
// manager prints to standard error and ends the process on a fatal error;
// this one prints nothing and hands the library's message back.

#include <csetjmp>
#include <cstddef>

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE and size_t without including them
#include <jpeglib.h>
#include <jerror.h>  // the message codes and ERREXIT, after jpeglib.h as it needs
// clang-format on

namespace ovix {

/// An error manager for one libjpeg object. A fatal error longjmps to `jump`
/// with the library's message in `message`; a warning is only remembered,
/// except that a warning for data that end before the picture does
/// ("Premature end of JPEG file", or "... premature end of data segment" when
/// a marker follows the cut) sets `endedEarly` and keeps its message.
/// Plain data, so that the longjmp out of the library skips no destructor.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool endedEarly;
};

/// Sets up `errors` and returns the manager to put in the object's `err`
/// field before jpeg_create_compress or jpeg_create_decompress.
jpeg_error_mgr* UseJpegErrors(JpegErrors* errors);

}  // namespace ovix
