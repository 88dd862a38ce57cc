// Renders a turntable data set for the benchmark: an object -- a textured
// ball on a striped, grained pedestal over a cloth floor -- seen from COLUMNS
// pan angles at ROWS tilt angles, lit by a key light with soft shading and a
// highlight, with mild sensor noise. The content compresses like a photograph
// (smooth gradients, fine texture, noise), not like a flat drawing.
//
// Usage: render_dataset DIR COLUMNS ROWS WIDTH HEIGHT jpg|png
//   writes DIR/view_<row>_<column>.<jpg|png>; JPEGs as a camera writes them
//   (quality 92, 4:2:0), PNGs as 8-bit RGB at zlib's default level.

#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Serves for points, directions and linear colours alike; for a colour, x, y and z are red, green
// and blue.
struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The argument must not be the zero vector: its length of 0 would turn the components into NaN.
Vec Norm(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Xor-shifts and odd multipliers can each be undone modulo 2^32, so different inputs give
// different results, and equal inputs repeat.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// A fixed pseudo-random value in [0, 1] for a grid point. Negative coordinates wrap to unsigned
// values, so cells on both sides of the origin work.
double Lattice(int x, int y, int z) {
  const std::uint32_t h = Hash(static_cast<std::uint32_t>(x) * 73856093u ^
                               static_cast<std::uint32_t>(y) * 19349663u ^
                               static_cast<std::uint32_t>(z) * 83492791u);
  return (h & 0xFFFF) / 65535.0;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so the noise shows no creases where cells
// meet.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise in 3-D, in [0, 1].
double Noise(Vec p) {
  const int ix = static_cast<int>(std::floor(p.x)), iy = static_cast<int>(std::floor(p.y)),
            iz = static_cast<int>(std::floor(p.z));
  const double fx = Smooth(p.x - ix), fy = Smooth(p.y - iy), fz = Smooth(p.z - iz);
  double v = 0;
  // Blends the cell's eight corners. Along each axis the two weights add up to 1, so the result
  // stays within the range of the corner values.
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        v += Lattice(ix + dx, iy + dy, iz + dz) * (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) *
             (dz ? fz : 1 - fz);
  return v;
}

// The amplitudes 1/2, 1/4, ... sum to 1 - 2^-octaves, so five octaves reach at most 0.96875 and
// two at most 0.75. Thresholds and colour factors in the callers depend on this range.
double Fractal(Vec p, int octaves) {
  double sum = 0, amplitude = 0.5;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * Noise(p);
    // Not exactly 2, so the grids of successive octaves do not line up and reinforce each other.
    p = p * 2.03;
    amplitude *= 0.5;
  }
  return sum;
}

// The nearest surface found so far. Each tracer overwrites it only for a smaller t, so the tracers
// can run in any order; the huge initial t means nothing was hit.
struct Hit {
  double t = 1e30;
  Vec normal{0, 0, 0};
  Vec color{0, 0, 0};
  double shine = 0;
};

const Vec kBallCenter{0, 1.35, 0};
constexpr double kBallRadius = 0.75;
constexpr double kPedestalRadius = 0.9;
constexpr double kPedestalTop = 0.6;

// The ball's surface in object coordinates (it turns with the turntable).
Vec BallColor(Vec local) {
  const double land = Fractal(local * 2.5, 5);
  Vec c = land > 0.52 ? Vec{0.35 + 0.3 * land, 0.45 + 0.2 * land, 0.2} : Vec{0.1, 0.25, 0.55 + 0.3 * land};
  const double grain = Fractal(local * 40, 2);
  return c * (0.8 + 0.4 * grain);
}

Vec PedestalColor(double angle, double y) {
  // Twelve stripes a turn. The angle may run past pi once pan is added, but 12 is even, so a full
  // extra turn leaves the colour unchanged. Angle 0 gives stripe 6, a light one.
  const int stripe = static_cast<int>(std::floor((angle + kPi) / (2 * kPi) * 12));
  const Vec base = stripe % 2 ? Vec{0.65, 0.2, 0.15} : Vec{0.85, 0.8, 0.7};
  // Sampling on a circle instead of by the raw angle keeps the grain continuous where the angle
  // wraps.
  const double wood = Fractal({std::cos(angle) * 8, y * 30, std::sin(angle) * 8}, 4);
  return base * (0.75 + 0.5 * wood);
}

// Needs d of unit length, because the quadratic's leading coefficient is taken as 1.
void TraceBall(Vec o, Vec d, double pan, Hit* hit) {
  const Vec oc = o - kBallCenter;
  const double b = Dot(oc, d), c = Dot(oc, oc) - kBallRadius * kBallRadius, disc = b * b - c;
  if (disc < 0) return;
  // Only the nearer crossing is tried, so a ray starting inside the ball finds nothing.
  const double t = -b - std::sqrt(disc);
  if (t <= 1e-6 || t >= hit->t) return;
  const Vec p = o + d * t;
  const Vec n = (p - kBallCenter) * (1 / kBallRadius);
  // Turns the normal by pan about the y axis, the same direction in which TracePedestal adds pan
  // to its angle, so the textures of ball and pedestal side rotate together.
  const Vec local{n.x * std::cos(pan) - n.z * std::sin(pan), n.y, n.x * std::sin(pan) + n.z * std::cos(pan)};
  *hit = {t, n, BallColor(local), 0.6};
}

void TracePedestal(Vec o, Vec d, double pan, Hit* hit) {
  // Side of the cylinder x^2 + z^2 = r^2, 0 <= y <= top.
  const double a = d.x * d.x + d.z * d.z, b = o.x * d.x + o.z * d.z,
               c = o.x * o.x + o.z * o.z - kPedestalRadius * kPedestalRadius, disc = b * b - a * c;
  // A nearly vertical ray has a close to 0 and would divide by it; such a ray can only meet the
  // top.
  if (a > 1e-12 && disc >= 0) {
    const double t = (-b - std::sqrt(disc)) / a;
    const Vec p = o + d * t;
    if (t > 1e-6 && t < hit->t && p.y >= 0 && p.y <= kPedestalTop) {
      const double angle = std::atan2(p.z, p.x) + pan;
      *hit = {t, Norm({p.x, 0, p.z}), PedestalColor(angle, p.y), 0.2};
    }
  }
  // Its top.
  if (std::abs(d.y) > 1e-12) {
    const double t = (kPedestalTop - o.y) / d.y;
    const Vec p = o + d * t;
    if (t > 1e-6 && t < hit->t && p.x * p.x + p.z * p.z <= kPedestalRadius * kPedestalRadius) {
      const double r = std::sqrt(p.x * p.x + p.z * p.z);
      // Rings lie 2 * pi / 60, about 0.105, apart in radius, and the noise bends them out of true
      // circles.
      const double rings = 0.5 + 0.5 * std::sin(r * 60 + 6 * Fractal({p.x * 3, 0, p.z * 3}, 3));
      const Vec wood{0.55 + 0.15 * rings, 0.38 + 0.1 * rings, 0.22};
      (void)pan;
      *hit = {t, {0, 1, 0}, wood, 0.1};
    }
  }
}

// The floor is the plane y = 0. The origin must not lie below it, since a negative t is not
// rejected here.
void TraceFloor(Vec o, Vec d, Hit* hit) {
  if (d.y >= -1e-9) return;
  const double t = -o.y / d.y;
  if (t >= hit->t) return;
  const Vec p = o + d * t;
  const double weave = 0.5 + 0.25 * std::sin(p.x * 40) * std::sin(p.z * 40);
  const double blotch = Fractal(p * 1.5, 4);
  const Vec cloth = Vec{0.45, 0.47, 0.52} * (0.7 + 0.3 * weave + 0.3 * blotch);
  *hit = {t, {0, 1, 0}, cloth, 0.05};
}

Vec Background(Vec d) {
  const double up = 0.5 + 0.5 * d.y;
  return Vec{0.25, 0.27, 0.32} * (0.6 + 0.8 * up);
}

// Must be of unit length, as it is both a ray direction for TraceBall and a factor in the shading
// dot products.
const Vec kLight = Norm({-0.6, 1.0, 0.5});

Vec Shade(Vec o, Vec d, double pan) {
  Hit hit;
  TraceBall(o, d, pan, &hit);
  TracePedestal(o, d, pan, &hit);
  TraceFloor(o, d, &hit);
  if (hit.t >= 1e29) return Background(d);
  const Vec p = o + d * hit.t;
  // Shadow ray towards the key light: the pedestal and the ball shadow the floor.
  Hit shadow;
  // Starts slightly off the surface, or rounding could make the point shadow itself. The floor
  // needs no shadow test because the light direction points upwards.
  const Vec so = p + hit.normal * 1e-4;
  TraceBall(so, kLight, pan, &shadow);
  TracePedestal(so, kLight, pan, &shadow);
  const double lit = shadow.t < 1e29 ? 0.25 : 1.0;
  const double diffuse = std::max(0.0, Dot(hit.normal, kLight));
  // d points away from the eye, so subtracting it adds the direction back to the viewer.
  const Vec half = Norm(kLight - d);
  const double specular = hit.shine * std::pow(std::max(0.0, Dot(hit.normal, half)), 40);
  // Light falls off across the floor away from the object.
  const double falloff = 1.0 / (1.0 + 0.04 * Dot(p, p));
  const Vec c = hit.color * (0.18 + 0.82 * diffuse * lit) * falloff + Vec{1, 1, 1} * (specular * lit);
  return c;
}

unsigned char ToByte(double v, double noise) {
  // Gamma-encodes first, then adds noise in byte levels: 0.18 becomes 117 without noise. Negative
  // input is cut to 0 because pow would return NaN for it.
  const double g = std::pow(std::max(0.0, v), 1 / 2.2) * 255 + noise;
  return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, g))));
}

std::vector<unsigned char> RenderView(int width, int height, int column, int columns, int row, int rows) {
  // Divides by columns, not columns - 1, so the last view does not repeat the first: four columns
  // give 0, 90, 180 and 270 degrees.
  const double pan = 2 * kPi * column / columns;
  // Rows span 0 to 40 degrees with both ends included, so three rows give 0, 20 and 40; a single
  // row uses 20.
  const double tilt = (rows > 1 ? 40.0 * row / (rows - 1) : 20.0) * kPi / 180;
  const Vec target{0, 0.9, 0};
  // The camera moves only in tilt; pan turns the object's textures instead, so the light stays
  // fixed relative to the scene. The tilt stays well below 90 degrees, which keeps the cross
  // product for right non-zero.
  const Vec eye = target + Vec{0, std::sin(tilt), std::cos(tilt)} * 6.0;
  const Vec forward = Norm(target - eye);
  const Vec right = Norm(Cross(forward, {0, 1, 0}));
  const Vec up = Cross(right, forward);
  const double fov = std::tan(20.0 * kPi / 180);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  const std::uint32_t seed = static_cast<std::uint32_t>(row * 1000 + column);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Samples pixel centres. Scaling by width / height keeps pixels square, and sy below is
      // flipped because image row 0 is the top.
      const double sx = (2.0 * (x + 0.5) / width - 1) * fov * width / height;
      const double sy = (1 - 2.0 * (y + 0.5) / height) * fov;
      const Vec d = Norm(forward + right * sx + up * sy);
      const Vec c = Shade(eye, d, pan);
      unsigned char* px = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Noise depends only on the view and the pixel, so the result is the same whichever thread
      // renders it.
      const std::uint32_t h = Hash(seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(y * width + x));
      // Mild sensor noise: a few levels, more in the red and blue channels.
      const double n = (static_cast<int>(h & 0xFF) + static_cast<int>((h >> 8) & 0xFF) - 255) / 255.0 * 2.0;
      // A third byte gives -1.5..1.5; half of it is added to red and taken from blue, shifting the
      // tint.
      const double nb = (static_cast<int>((h >> 16) & 0xFF) - 127.5) / 127.5 * 1.5;
      px[0] = ToByte(c.x, n + nb * 0.5);
      px[1] = ToByte(c.y, n);
      px[2] = ToByte(c.z, n - nb * 0.5);
    }
  return rgb;
}

bool WriteBytes(const std::string& path, const unsigned char* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // Closes the file even after a short write, and counts a failed close as failure because
  // buffered data may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}

bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  // With a null buffer and size 0, TurboJPEG allocates the output itself, so tjFree must release
  // it. The pitch of 0 means tightly packed rows.
  unsigned long size = 0;
  const bool encoded = tj && tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                                         TJSAMP_420, 92, TJFLAG_ACCURATEDCT) == 0;
  const bool ok = encoded && WriteBytes(path, jpeg, size);
  tjFree(jpeg);
  if (tj) tjDestroy(tj);
  return ok;
}

bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng reports errors by jumping back here with a non-zero value, which leads to the else
  // branch. ok, png and info do not change between setjmp and a jump, so they remain valid for the
  // cleanup.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, &rgb[static_cast<std::size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: render_dataset DIR COLUMNS ROWS WIDTH HEIGHT jpg|png\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int columns = std::atoi(argv[2]), rows = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  const std::string format = argv[6];
  if (columns < 1 || rows < 1 || width < 16 || height < 16 || (format != "jpg" && format != "png")) {
    std::fprintf(stderr, "render_dataset: bad arguments\n");
    return 2;
  }
  // The result is ignored, since the directory may already exist; if it cannot be used, the first
  // write fails and reports it.
  mkdir(dir.c_str(), 0777);
  const int count = columns * rows;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // The atomic increment gives each view to one thread. After a failure the others finish their
    // current view and stop. With 36 columns, index 40 is row 1, column 4.
    for (int i; (i = next++) < count && !failed;) {
      const int row = i / columns, column = i % columns;
      const auto rgb = RenderView(width, height, column, columns, row, rows);
      const std::string path =
          dir + "/view_" + std::to_string(row) + "_" + std::to_string(column) + "." + format;
      const bool ok = format == "jpg" ? WriteJpeg(path, rgb, width, height) : WritePng(path, rgb, width, height);
      if (!ok) {
        std::fprintf(stderr, "render_dataset: cannot write %s\n", path.c_str());
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0, so at least one worker is started.
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  // The workers use main's locals by reference, so all must finish before it returns.
  for (auto& t : threads) t.join();
  return failed ? 1 : 0;
}
