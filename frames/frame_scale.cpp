#include "frames/frame_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "frames/decode_budget.h"
#include "frames/frame_limits.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "frames/picture_finish.h"

namespace ovix {

unsigned EvenHeightForWidth(FrameSize full, unsigned width) {
  if (full.width == 0) return 2;
  // The nearest even number to H * w / W is 2 * floor((H * w / W + 1) / 2).
  const std::uint64_t w = full.width;
  const std::uint64_t half = (std::uint64_t{full.height} * width + w) / (2 * w);
  return static_cast<unsigned>(std::max<std::uint64_t>(2 * half, 2));
}

std::vector<FrameSize> SizeLadder(FrameSize full, unsigned smallest) {
  std::vector<FrameSize> sizes{full};
  for (unsigned k = 1; k < 32; ++k) {
    // full.width / 2^k, to the nearest even number.
    const std::uint64_t width = ((std::uint64_t{full.width} + (1ull << k)) >> (k + 1)) << 1;
    if (width < smallest || width == 0) break;
    const auto w = static_cast<unsigned>(width);
    sizes.push_back({w, EvenHeightForWidth(full, w)});
  }
  return sizes;
}

namespace {

// Weights are fixed point with this many fraction bits; the weights of one
// output pixel sum to exactly 1. Both passes work in 32 bits: a sum of
// 255 times the weights of a column, times the weights of a row, is at most
// 255 << 24, and the rounding half on top of it still fits.
constexpr int kWeightBits = 12;
constexpr std::uint32_t kOne = 1u << kWeightBits;

// For each output position along one side, the input positions it is made
// of and their weights.
struct Taps {
  std::vector<unsigned> first;  // first input position of output i
  std::vector<unsigned> start;  // where output i's weights begin in `weights`
  std::vector<unsigned> count;  // how many
  std::vector<std::uint32_t> weights;

  void Add(unsigned firstInput, const std::vector<double>& w) {
    first.push_back(firstInput);
    start.push_back(static_cast<unsigned>(weights.size()));
    count.push_back(static_cast<unsigned>(w.size()));
    // Rounded, with the rounding error given to the largest weight, so that
    // a flat picture stays exactly flat.
    const std::size_t begin = weights.size();
    std::int64_t sum = 0;
    for (double v : w) {
      weights.push_back(static_cast<std::uint32_t>(std::lround(v * kOne)));
      sum += weights.back();
    }
    auto largest =
        std::max_element(weights.begin() + static_cast<std::ptrdiff_t>(begin), weights.end());
    *largest = static_cast<std::uint32_t>(*largest + (std::int64_t{kOne} - sum));
  }
};

// How many input pixels a side of the output stands for: num / den. A
// picture libjpeg decoded at 1/N stands for its full side / N, which may end
// inside its last pixel.
struct Span {
  std::uint64_t num, den;
};

// For `out` positions along a side of `in` input pixels, of which `span`
// are covered. Shrinking, each output position is the area average of the
// input it covers: output i covers [i * span / out, (i + 1) * span / out),
// exact in units of 1 / (den * out). Growing, it is interpolated linearly,
// pixel centres aligned and the edges held.
Taps TapsFor(unsigned in, Span span, unsigned out) {
  Taps taps;
  const std::uint64_t unit = span.den * out;  // an input pixel, in those units
  if (span.num == unit && in == out) {
    for (unsigned i = 0; i < out; ++i) taps.Add(i, {1.0});
  } else if (span.num > unit) {
    std::vector<double> w;
    for (unsigned i = 0; i < out; ++i) {
      const std::uint64_t begin = i * span.num, end = begin + span.num;
      const auto j0 = static_cast<unsigned>(begin / unit);
      const auto j1 = static_cast<unsigned>(std::min<std::uint64_t>((end + unit - 1) / unit, in));
      w.clear();
      for (unsigned j = j0; j < j1; ++j) {
        const std::uint64_t lo = std::max<std::uint64_t>(begin, j * unit);
        const std::uint64_t hi = std::min<std::uint64_t>(end, (j + 1) * unit);
        w.push_back(static_cast<double>(hi - lo) / static_cast<double>(span.num));
      }
      taps.Add(j0, w);
    }
  } else {
    const double step = static_cast<double>(span.num) / static_cast<double>(unit);
    for (unsigned i = 0; i < out; ++i) {
      const double centre = (i + 0.5) * step - 0.5;
      if (centre <= 0) {
        taps.Add(0, {1.0});
      } else if (centre >= in - 1) {
        taps.Add(in - 1, {1.0});
      } else {
        const auto j = static_cast<unsigned>(centre);
        const double t = centre - j;
        taps.Add(j, {1.0 - t, t});
      }
    }
  }
  return taps;
}

bool CheckSize(FrameSize size, std::string* err) {
  if (size.width == 0 || size.height == 0 || size.width > kMaxFrameSide ||
      size.height > kMaxFrameSide) {
    *err = "cannot scale to " + std::to_string(size.width) + " x " + std::to_string(size.height) +
           " pixels: each side must be 1 to " + std::to_string(kMaxFrameSide);
    return false;
  }
  return true;
}

// Each output pixel of a row from the weighted sums of its input row: the
// taps of every output pixel padded with zero weights to the same count, so
// that the loop over them has a fixed length.
struct EvenTaps {
  unsigned count = 0;
  std::vector<unsigned> first;
  std::vector<std::uint32_t> weights;  // count per output pixel
};

EvenTaps Evened(const Taps& taps, unsigned in) {
  EvenTaps even;
  for (unsigned c : taps.count) even.count = std::max(even.count, c);
  const std::size_t out = taps.first.size();
  even.first.resize(out);
  even.weights.assign(out * even.count, 0);
  for (std::size_t i = 0; i < out; ++i) {
    // Padded at the end, or where that would read past the row, at the start.
    const unsigned first = std::min(taps.first[i], in - even.count);
    even.first[i] = first;
    for (unsigned t = 0; t < taps.count[i]; ++t)
      even.weights[i * even.count + (taps.first[i] - first) + t] = taps.weights[taps.start[i] + t];
  }
  return even;
}

// Four lanes, of which a pixel's three channels use the first three.
typedef std::uint32_t Lanes __attribute__((vector_size(16)));

template <unsigned kCount>
inline __attribute__((always_inline)) void HorizontalRow(const std::uint32_t* line,
                                                         const EvenTaps& taps, unsigned width,
                                                         std::uint8_t* to) {
  constexpr int kShift = 2 * kWeightBits;
  constexpr std::uint32_t kHalf = 1u << (kShift - 1);
  const unsigned count = kCount ? kCount : taps.count;
  const std::uint32_t* weights = taps.weights.data();
  for (unsigned x = 0; x < width; ++x, to += 3, weights += count) {
    const std::uint32_t* from = line + std::size_t{3} * taps.first[x];
    Lanes sum = {kHalf, kHalf, kHalf, kHalf};
    for (unsigned t = 0; t < count; ++t, from += 3) {
      Lanes pixel;
      std::memcpy(&pixel, from, sizeof pixel);  // the fourth lane is the next pixel's, unused
      sum += weights[t] * pixel;
    }
    sum >>= kShift;
    to[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(sum[0], 255));
    to[1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(sum[1], 255));
    to[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(sum[2], 255));
  }
}

inline __attribute__((always_inline)) void HorizontalPass(const std::uint32_t* line,
                                                          const EvenTaps& taps, unsigned width,
                                                          std::uint8_t* to) {
  switch (taps.count) {
    case 1:
      return HorizontalRow<1>(line, taps, width, to);
    case 2:
      return HorizontalRow<2>(line, taps, width, to);
    case 3:
      return HorizontalRow<3>(line, taps, width, to);
    default:
      return HorizontalRow<0>(line, taps, width, to);
  }
}

// On x86-64 the resampler is compiled twice, for AVX2 and for any processor
// of the architecture, and the loader picks the one this processor runs: the
// wider vectors take a third or more off its time, with the same pixels.
#if defined(__x86_64__)
#define OVIX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OVIX_VECTOR_CLONES
#endif

// Resamples the `spanX` x `spanY` input pixels at the top left of `in` (a
// picture the caller checked) to `size`.
OVIX_VECTOR_CLONES void Resample(const RgbImage& in, Span spanX, Span spanY, FrameSize size,
                                 RgbImage* out) {
  const auto inWidth = static_cast<unsigned>(in.width), inHeight = static_cast<unsigned>(in.height);
  out->width = static_cast<int>(size.width);
  out->height = static_cast<int>(size.height);
  out->pixels.resize(std::size_t{3} * size.width * size.height);

  const Taps rows = TapsFor(inHeight, spanY, size.height);
  const EvenTaps columns = Evened(TapsFor(inWidth, spanX, size.width), inWidth);
  const std::size_t inStride = std::size_t{3} * inWidth;
  // One output row at a time: the input rows it is made of, summed by their
  // weights (vertical), then each output pixel from that sum (horizontal).
  // One value more than the row, which the last pixel's fourth lane reads.
  std::vector<std::uint32_t> sum(inStride + 1);
  for (unsigned y = 0; y < size.height; ++y) {
    std::uint32_t* line = sum.data();
    const std::uint8_t* pixels = in.pixels.data() + inStride * rows.first[y];
    const std::uint32_t* rowWeights = rows.weights.data() + rows.start[y];
    for (std::size_t k = 0; k < inStride; ++k) line[k] = rowWeights[0] * pixels[k];
    for (unsigned t = 1; t < rows.count[y]; ++t) {
      const std::uint32_t w = rowWeights[t];
      const std::uint8_t* row = pixels + inStride * t;
      for (std::size_t k = 0; k < inStride; ++k) line[k] += w * row[k];
    }

    HorizontalPass(line, columns, size.width, out->pixels.data() + std::size_t{3} * size.width * y);
  }
}

}  // namespace

bool ScaleImage(const RgbImage& in, FrameSize size, RgbImage* out, std::string* err) {
  if (in.width <= 0 || in.height <= 0 ||
      in.pixels.size() !=
          std::size_t{3} * static_cast<unsigned>(in.width) * static_cast<unsigned>(in.height)) {
    *err = "the picture to scale has no pixels, or not as many as its sides say";
    return false;
  }
  if (!CheckSize(size, err)) return false;
  if (in.width == static_cast<int>(size.width) && in.height == static_cast<int>(size.height)) {
    *out = in;
    return true;
  }
  Resample(in, {static_cast<unsigned>(in.width), 1}, {static_cast<unsigned>(in.height), 1}, size,
           out);
  return true;
}

bool DecodeJpegScaled(const Bytes& bytes, FrameSize size, RgbImage* out, FrameSize* decoded,
                      std::string* err) {
  if (!CheckSize(size, err)) return false;
  RgbImage picture;
  JpegScale scale;
  if (!DecodeJpegAtLeast(bytes, size.width, size.height, &picture, &scale, err)) return false;
  const auto width = static_cast<unsigned>(picture.width);
  const auto height = static_cast<unsigned>(picture.height);
  if (decoded) *decoded = {width, height};
  // A picture whose sides are not a multiple of N ends, at 1/N, in pixels
  // that stand for less than N: resampled from the span it stands for, a
  // picture of the same size stays in place instead of drifting by up to a
  // pixel towards its end.
  const Span spanX{scale.fullWidth, scale.denominator}, spanY{scale.fullHeight, scale.denominator};
  if (width == size.width && height == size.height && spanX.num == spanX.den * width &&
      spanY.num == spanY.den * height) {
    *out = std::move(picture);
    return true;
  }
  Resample(picture, spanX, spanY, size, out);
  return true;
}

bool DecodeJpegScaled(const Bytes& bytes, FrameSize size, RgbImage* out, std::string* err) {
  return DecodeJpegScaled(bytes, size, out, nullptr, err);
}

bool DecodeImageToWidth(Bytes bytes, unsigned width, RgbImage* out, std::string* err,
                        DecodeClaim* claim, PictureFinish* finish) {
  PictureFinish plain;
  if (!finish) finish = &plain;
  const bool turned = SwapsSides(finish->orientation);
  // A TIFF decoder that applies the tag itself starts from the stored rows.
  if (finish->orientation != 1)
    ClearTiffOrientation(&bytes, ReadExifOrientation(bytes.data(), bytes.size()));
  DeclaredSize declared;
  const bool known = ReadDeclaredSize(bytes.data(), bytes.size(), &declared) &&
                     declared.width <= kMaxFrameSide && declared.height <= kMaxFrameSide;
  const auto declaredWidth = known ? static_cast<unsigned>(declared.width) : 0;
  const auto declaredHeight = known ? static_cast<unsigned>(declared.height) : 0;
  // The size of the upright picture, and of the frame made from it.
  const FrameSize full =
      turned ? FrameSize{declaredHeight, declaredWidth} : FrameSize{declaredWidth, declaredHeight};
  const FrameSize size{width, EvenHeightForWidth(full, width)};
  if (claim && known) {
    const std::uint64_t needed = DecodeBytesNeeded(bytes, size.width, size.height) +
                                 std::uint64_t{3} * size.width * size.height;
    // Turning a picture makes it again beside the one decoded.
    // The file's bytes are held too, until the decode is done.
    claim->Admit((finish->orientation == 1 ? needed : 2 * needed) + bytes.size());
  }
  const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  if (jpeg && known) {
    // Scaled as stored, then turned: a JPEG has no alpha to lay on a colour.
    const FrameSize stored = turned ? FrameSize{size.height, size.width} : size;
    if (!DecodeJpegScaled(bytes, stored, out, err)) return false;
    FinishPicture(out, finish);
    return true;
  }
  // Any other picture, or a JPEG whose header the decoder is to judge:
  // finished whole, so that transparent pixels are laid on their colour
  // before their neighbours are averaged with them.
  RgbImage picture;
  if (!DecodeImageBytesAtLeast(std::move(bytes), kMaxFrameSide, kMaxFrameSide, &picture, err,
                               nullptr, finish))
    return false;
  const FrameSize decoded{static_cast<unsigned>(picture.width),
                          static_cast<unsigned>(picture.height)};
  return ScaleImage(picture, {width, EvenHeightForWidth(decoded, width)}, out, err);
}

}  // namespace ovix
