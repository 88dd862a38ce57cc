#include "frames/jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "frames/jpeg_errors.h"

namespace ovix {

namespace {

// Grows `out` as the library fills it. The vector is the caller's, so no
// destructor runs in the frames a longjmp leaves.
struct VectorDestination {
  jpeg_destination_mgr manager;
  Bytes* out;
};

VectorDestination* DestinationOf(j_compress_ptr info) {
  return reinterpret_cast<VectorDestination*>(info->dest);
}

void StartOutput(j_compress_ptr info) {
  VectorDestination* d = DestinationOf(info);
  d->manager.next_output_byte = d->out->data();
  d->manager.free_in_buffer = d->out->size();
}

boolean GrowOutput(j_compress_ptr info) {
  VectorDestination* d = DestinationOf(info);
  // The library calls this only when the whole buffer is full.
  const std::size_t used = d->out->size();
  bool grown = true;
  try {
    d->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  // Outside the handler: the longjmp must not leave a catch block.
  if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  d->manager.next_output_byte = d->out->data() + used;
  d->manager.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void EndOutput(j_compress_ptr info) {
  VectorDestination* d = DestinationOf(info);
  d->out->resize(d->out->size() - d->manager.free_in_buffer);
}

// Everything one encode owns, kept by the caller of RunJpegEncode.
struct JpegEncode {
  jpeg_compress_struct info{};
  JpegErrors errors;
  VectorDestination destination;
};

bool RunJpegEncode(JpegEncode* e, const unsigned char* pixels, int width, int height, int quality) {
  jpeg_compress_struct* info = &e->info;
  info->err = UseJpegErrors(&e->errors);
  if (setjmp(e->errors.jump)) {
    jpeg_destroy_compress(info);
    return false;
  }
  jpeg_create_compress(info);
  // A baseline encoder needs no large buffers; this also overrides JPEGMEM.
  info->mem->max_memory_to_use = 0;
  e->destination.manager.init_destination = StartOutput;
  e->destination.manager.empty_output_buffer = GrowOutput;
  e->destination.manager.term_destination = EndOutput;
  info->dest = &e->destination.manager;

  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  // The defaults are YCbCr at 4:2:0 (luma sampled 2 x 2), the accurate
  // integer DCT, the standard Huffman tables of the JPEG standard (not
  // optimised ones), no restart markers, sequential coding and a JFIF 1.01
  // header with a 1:1 pixel aspect and no unit.
  jpeg_set_defaults(info);
  // Baseline: quantisation tables held to 8-bit values.
  jpeg_set_quality(info, quality, TRUE);
  info->dct_method = JDCT_ISLOW;
  info->optimize_coding = FALSE;
  info->arith_code = FALSE;
  info->restart_interval = 0;
  info->restart_in_rows = 0;
  info->write_JFIF_header = TRUE;

  jpeg_start_compress(info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(info->image_width) * 3;
  JSAMPROW rows[16];
  while (info->next_scanline < info->image_height) {
    const JDIMENSION first = info->next_scanline;
    const JDIMENSION n = info->image_height - first < 16 ? info->image_height - first : 16;
    for (JDIMENSION i = 0; i < n; ++i) {
      rows[i] = const_cast<unsigned char*>(pixels) + stride * (first + i);
    }
    jpeg_write_scanlines(info, rows, n);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return true;
}

// Encodes `width` x `height` RGB pixels into `out`.
bool EncodePixels(const unsigned char* pixels, int width, int height, int quality, Bytes* out,
                  std::string* err) {
  // A first guess at the size that most frames fit in (photographs at quality
  // 85 take about a bit per pixel); the buffer doubles when they do not.
  out->resize(static_cast<std::size_t>(width) * height / 8 + 4096);
  JpegEncode e;
  e.destination.out = out;
  if (!RunJpegEncode(&e, pixels, width, height, quality)) {
    out->clear();
    *err = std::string("JPEG encoding failed: ") + e.errors.message;
    return false;
  }
  // Encoded frames wait in the workers' reorder window: they hold no more
  // memory than their bytes.
  if (out->capacity() > out->size() + out->size() / 4) out->shrink_to_fit();
  return true;
}

}  // namespace

bool EncodeJpeg(const RgbImage& image, int quality, Bytes* out, std::string* err) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    *err = "there is no picture to encode";
    return false;
  }
  return EncodePixels(image.pixels.data(), image.width, image.height, quality, out, err);
}

}  // namespace ovix
