#include "frames/jpeg_errors.h"

namespace ovix {

namespace {

JpegErrors* ErrorsOf(j_common_ptr info) {
  // `manager` is the first member, so the manager's address is the struct's.
  return reinterpret_cast<JpegErrors*>(info->err);
}

[[noreturn]] void ExitWithMessage(j_common_ptr info) {
  JpegErrors* errors = ErrorsOf(info);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void KeepWarning(j_common_ptr info, int level) {
  // Level -1 is a warning about the data; higher levels are trace messages.
  if (level != -1) return;
  JpegErrors* errors = ErrorsOf(info);
  ++info->err->num_warnings;
  // A cut file warns with the end of the file, or, where the cut is followed
  // by a marker (an end-of-image appended), with the end of the data segment.
  const bool ended = info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER;
  if (ended && !errors->endedEarly) {
    errors->endedEarly = true;
    (*info->err->format_message)(info, errors->message);
  }
}

void PrintNothing(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* UseJpegErrors(JpegErrors* errors) {
  jpeg_std_error(&errors->manager);
  errors->manager.error_exit = ExitWithMessage;
  errors->manager.emit_message = KeepWarning;
  errors->manager.output_message = PrintNothing;
  errors->message[0] = '\0';
  errors->endedEarly = false;
  return &errors->manager;
}

}  // namespace ovix
