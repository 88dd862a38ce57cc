// The video decoders module's entry point.

#include "frames/video_frames.h"

extern "C" __attribute__((visibility("default"))) const void* ovix_module() {
  return &ovix::LinkedVideoDecoders();
}
