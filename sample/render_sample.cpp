// Renders the bundled sample object: a turntable shoot of a small figure -- a
// striped, numbered pedestal carrying a ball and a flag -- seen from 24 pan
// angles at 3 tilt angles, each view 320 x 240 pixels. Each view differs
// visibly, and each carries its column and row in its corner, so a frame out
// of order shows at once.
//
// Usage: render_sample DIR   (writes DIR/row<r>/view_<r>_<c>.png)

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <wx/image.h>
#include <wx/init.h>

namespace {

constexpr int kColumns = 24;
constexpr int kRows = 3;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  unsigned char r, g, b;
};

// A 3 x 5 pixel font for the digits of the frame label.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111",
                                 "111001111001111", "101101111001001", "111100111001111",
                                 "111100111101111", "111001001001001", "111101111101111",
                                 "111101111001111"};

void Put(wxImage& image, int x, int y, Rgb c) {
  if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) image.SetRGB(x, y, c.r, c.g, c.b);
}

void DrawNumber(wxImage& image, int x, int y, int number, int scale) {
  const std::string text = std::to_string(number);
  for (char ch : text) {
    const char* glyph = kDigits[ch - '0'];
    for (int gy = 0; gy < 5; ++gy)
      for (int gx = 0; gx < 3; ++gx)
        if (glyph[gy * 3 + gx] == '1')
          for (int sy = 0; sy < scale; ++sy)
            for (int sx = 0; sx < scale; ++sx)
              Put(image, x + gx * scale + sx, y + gy * scale + sy, {255, 255, 255});
    x += 4 * scale;
  }
}

// One view: pan angle in radians around the vertical axis, tilt in radians
// (positive looks down on the object).
wxImage RenderView(double pan, double tilt, int column, int row) {
  wxImage image(kWidth, kHeight);
  const double cosTilt = std::cos(tilt), sinTilt = std::sin(tilt);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Backdrop: a soft vertical gradient.
      const int shade = 40 + 60 * y / kHeight;
      Put(image, x, y, {static_cast<unsigned char>(shade), static_cast<unsigned char>(shade),
                        static_cast<unsigned char>(shade + 30)});
    }
  // The object is sampled as a point cloud of a cylinder (the pedestal) with
  // coloured stripes, a ball on top and a flag, projected orthographically.
  auto project = [&](double px, double py, double pz, int* sx, int* sy, double* depth) {
    const double rx = px * std::cos(pan) + pz * std::sin(pan);
    const double rz = -px * std::sin(pan) + pz * std::cos(pan);
    const double ty = py * cosTilt - rz * sinTilt;
    const double tz = py * sinTilt + rz * cosTilt;
    *sx = static_cast<int>(kWidth / 2 + rx * 70);
    *sy = static_cast<int>(kHeight / 2 + 30 - ty * 70);
    *depth = tz;
  };
  static double zbuffer[kHeight][kWidth];
  for (auto& line : zbuffer)
    for (double& z : line) z = -1e9;
  auto plot = [&](double px, double py, double pz, Rgb c, double light) {
    int sx, sy;
    double depth;
    project(px, py, pz, &sx, &sy, &depth);
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const int X = sx + dx, Y = sy + dy;
        if (X < 0 || Y < 0 || X >= kWidth || Y >= kHeight || depth < zbuffer[Y][X]) continue;
        zbuffer[Y][X] = depth;
        const double l = 0.35 + 0.65 * std::max(0.0, light);
        Put(image, X, Y, {static_cast<unsigned char>(c.r * l), static_cast<unsigned char>(c.g * l),
                          static_cast<unsigned char>(c.b * l)});
      }
  };
  const Rgb stripes[6] = {{220, 60, 50}, {240, 200, 40}, {60, 180, 80},
                          {50, 120, 220}, {160, 70, 200}, {240, 130, 40}};
  for (double a = 0; a < 2 * kPi; a += 0.01)
    for (double h = -1.0; h <= 0.2; h += 0.01) {
      const double px = std::cos(a), pz = std::sin(a);
      const int stripe = static_cast<int>(a / (2 * kPi) * 6) % 6;
      plot(px, h, pz, stripes[stripe], px * 0.6 + pz * 0.4);
    }
  for (double a = 0; a < 2 * kPi; a += 0.02)
    for (double r = 0; r <= 1.0; r += 0.02) plot(r * std::cos(a), 0.2, r * std::sin(a), {200, 200, 190}, 0.8);
  for (double a = 0; a < kPi; a += 0.02)
    for (double b = 0; b < 2 * kPi; b += 0.02) {
      const double px = 0.35 * std::sin(a) * std::cos(b), py = 0.55 + 0.35 * std::cos(a),
                   pz = 0.35 * std::sin(a) * std::sin(b);
      plot(px, py, pz, {230, 230, 240}, (px * 0.6 + py * 0.5 + pz * 0.4) / 0.35);
    }
  for (double h = 0.2; h < 1.6; h += 0.01) plot(0.7, h, 0, {90, 60, 30}, 0.5);
  for (double u = 0; u < 0.6; u += 0.01)
    for (double v = 0; v < 0.3; v += 0.01) plot(0.7 + u, 1.3 + v, 0, {230, 30, 30}, 0.7);

  DrawNumber(image, 6, 6, column, 3);
  DrawNumber(image, 6, 26, row, 3);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_sample DIR\n");
    return 2;
  }
  wxInitializer toolkit(argc, argv);
  wxInitAllImageHandlers();
  const std::string dir = argv[1];
  for (std::size_t i = 1; i <= dir.size(); ++i)  // like mkdir -p
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0777);
  for (int row = 0; row < kRows; ++row) {
    // Subdirectories come before loose files and in name order, so one
    // directory per row keeps the rows in order.
    const std::string rowDir = dir + "/row" + std::to_string(row);
    mkdir(rowDir.c_str(), 0777);
    const double tilt = (row - 1) * 25.0 * kPi / 180.0;
    for (int column = 0; column < kColumns; ++column) {
      const double pan = column * 2 * kPi / kColumns;
      const std::string path =
          rowDir + "/view_" + std::to_string(row) + "_" + std::to_string(column) + ".png";
      if (!RenderView(pan, tilt, column, row).SaveFile(path, wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
