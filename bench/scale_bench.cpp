// The frame scaler against libswscale, on one frame of the benchmark's L size
// (1920 x 1440) shrunk to the web sizes 960, 480 and 320 px wide.
//
// Usage: bench_scale [JPEG]   (without a file, a drawn photo-like frame)
// For each size it prints the median time of one call (of 15) and the PSNR
// against an exact area average in double precision, for
//   ours         ScaleImage (area average, fixed point)
//   sws-area     sws_scale RGB24 -> RGB24 with SWS_AREA (context made once)
//   sws-lanczos  the same with SWS_LANCZOS
// and then DecodeJpegScaled (scaled decode, then ScaleImage) against a full
// decode followed by ScaleImage, on the frame encoded at quality 85.

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frames/frame_scale.h"
#include "frames/image_decode.h"
#include "frames/jpeg_encode.h"
#include "support/picture_compare.h"

namespace {

using ovix::Bytes;
using ovix::FrameSize;
using ovix::RgbImage;
using ovix::test::AreaAverage;
using ovix::test::Psnr;

RgbImage Photo(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  unsigned state = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) % 9) - 4;
      const int shade = 40 + 150 * x / width + 50 * y / height;
      const int texture = static_cast<int>(30 * std::sin(x * 0.3) * std::cos(y * 0.2));
      for (int v : {shade + texture + noise, shade / 2 + noise, 220 - shade / 3 + texture})
        image.pixels.push_back(static_cast<std::uint8_t>(std::clamp(v, 0, 255)));
    }
  return image;
}

double MedianMs(const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < 15; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

RgbImage Swscale(const RgbImage& in, FrameSize size, SwsContext* context) {
  RgbImage out;
  out.width = static_cast<int>(size.width);
  out.height = static_cast<int>(size.height);
  out.pixels.resize(std::size_t{3} * size.width * size.height);
  const std::uint8_t* src[] = {in.pixels.data()};
  const int srcStride[] = {3 * in.width};
  std::uint8_t* dst[] = {out.pixels.data()};
  const int dstStride[] = {3 * out.width};
  sws_scale(context, src, srcStride, 0, in.height, dst, dstStride);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  RgbImage full;
  std::string err;
  Bytes jpeg;
  if (argc > 1) {
    if (!ovix::ReadImageFile(argv[1], &jpeg, &err) ||
        !ovix::DecodeJpegAtLeast(jpeg, 65535, 65535, &full, nullptr, &err)) {
      std::fprintf(stderr, "bench_scale: %s: %s\n", argv[1], err.c_str());
      return 1;
    }
  } else {
    full = Photo(1920, 1440);
    if (!ovix::EncodeJpeg(full, 85, &jpeg, &err)) return 1;
  }
  const FrameSize source{static_cast<unsigned>(full.width), static_cast<unsigned>(full.height)};
  std::printf("%ux%u source; median ms of one call, PSNR (dB) against an exact area average\n",
              source.width, source.height);
  std::printf("%-10s %16s %16s %16s\n", "size", "ours", "sws-area", "sws-lanczos");
  for (unsigned width : {960u, 480u, 320u}) {
    const FrameSize size{width, ovix::EvenHeightForWidth(source, width)};
    const RgbImage exact =
        AreaAverage(full, static_cast<int>(size.width), static_cast<int>(size.height));
    RgbImage ours;
    const double oursMs = MedianMs([&] { ovix::ScaleImage(full, size, &ours, &err); });
    std::printf("%4ux%-5u %8.2f %6.1f", size.width, size.height, oursMs, Psnr(ours, exact));
    for (int flags : {SWS_AREA, SWS_LANCZOS}) {
      // Full chroma in and out: without it swscale halves the colour
      // resolution on the way through its internal YUV.
      SwsContext* context =
          sws_getContext(full.width, full.height, AV_PIX_FMT_RGB24, static_cast<int>(size.width),
                         static_cast<int>(size.height), AV_PIX_FMT_RGB24,
                         flags | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                         nullptr, nullptr, nullptr);
      RgbImage theirs;
      const double ms = MedianMs([&] { theirs = Swscale(full, size, context); });
      std::printf(" %8.2f %6.1f", ms, Psnr(theirs, exact));
      sws_freeContext(context);
    }
    std::printf("\n");
  }
  std::printf("\nJPEG (%zu bytes) to each size: median ms\n%-10s %16s %16s\n", jpeg.size(), "size",
              "scaled decode", "full + scale");
  for (unsigned width : {source.width, 960u, 480u, 320u}) {
    const FrameSize size{width, ovix::EvenHeightForWidth(source, width)};
    RgbImage out;
    const double scaled = MedianMs([&] { ovix::DecodeJpegScaled(jpeg, size, &out, &err); });
    const double whole = MedianMs([&] {
      RgbImage picture;
      ovix::DecodeJpegAtLeast(jpeg, 65535, 65535, &picture, nullptr, &err);
      ovix::ScaleImage(picture, size, &out, &err);
    });
    std::printf("%4ux%-5u %16.2f %16.2f\n", size.width, size.height, scaled, whole);
  }
  return 0;
}
