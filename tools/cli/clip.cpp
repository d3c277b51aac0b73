#include "clip.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace strovex_cli {

namespace {

struct Colour {
  double y, u, v;
};

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Coverage of a shape at a point from its signed distance in pixels
// (negative inside): a one-pixel soft edge, so edges are anti-aliased.
double Coverage(double distance) { return Clamp01(0.5 - distance); }

double BoxDistance(double px, double py, double cx, double cy, double hw, double hh) {
  const double dx = fabs(px - cx) - hw, dy = fabs(py - cy) - hh;
  const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
  return sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0);
}

// Distance to a convex triangle (negative inside), exact near its edges.
double TriangleDistance(double x, double y, const double px[3], const double py[3]) {
  const double area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
  double d = -1e9;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double ex = px[j] - px[i], ey = py[j] - py[i];
    const double cross = ex * (y - py[i]) - ey * (x - px[i]);
    d = std::max(d, (area > 0 ? -cross : cross) / hypot(ex, ey));
  }
  return d;
}

// The scene at point (x, y) in luma pixels and time t in fields.
Colour Scene(double x, double y, double t, int width, int height) {
  const double w = width, h = height;
  // A slow pan over a smooth texture with a little diagonal grain.
  const double u = x + 0.4 * t;
  Colour c{112 + 36 * sin(u / 19.0) * cos(y / 27.0) + 14 * sin((u + y) / 7.0), 128 + 18 * sin(u / 41.0),
           128 + 18 * cos(y / 37.0)};
  auto over = [&](double cover, const Colour& o) {
    c.y += (o.y - c.y) * cover;
    c.u += (o.u - c.u) * cover;
    c.v += (o.v - c.v) * cover;
  };
  // Fine horizontal detail, still: thin lines three lines apart, and
  // stripes four lines apart.
  if (x >= w * 0.04 && x < w * 0.34 && y >= h * 0.06 && y < h * 0.30) {
    const int line = static_cast<int>(y);
    const bool left = x >= w * 0.19;
    const bool bright = left ? line % 3 == 0 : line % 4 < 2;
    over(1.0, Colour{bright ? 180.0 : 80.0, 128, 128});
  }
  // A triangle with two diagonal edges, moving right.
  {
    const double ax = w * 0.06 + 1.5 * t;
    const double px[3] = {ax, ax + w * 0.30, ax + w * 0.11}, py[3] = {h * 0.94, h * 0.94, h * 0.60};
    over(Coverage(TriangleDistance(x, y, px, py)), Colour{190, 90, 170});
  }
  // A static diagonal stripe pattern.
  if (x >= w * 0.56 && x < w * 0.96 && y >= h * 0.08 && y < h * 0.38) {
    const double s = fmod((x + 2 * y) / 9.0, 2.0);
    over(Coverage(fabs(s - 1.0) * 4.5 - 2.0), Colour{40, 150, 110});
  }
  // A ball moving fast across the middle, bobbing.
  {
    const double bx = w * 0.12 + 5.0 * t, by = h * 0.46 + h * 0.10 * sin(t / 6.0);
    const double r = h * 0.11;
    over(Coverage(hypot(x - bx, y - by) - r), Colour{225, 70, 150});
  }
  // A box moving down.
  {
    const double bx = w * 0.78, by = h * 0.30 + 2.5 * t;
    over(Coverage(BoxDistance(x, y, bx, by, w * 0.07, h * 0.09)), Colour{30, 170, 100});
  }
  return c;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5))); }

std::vector<uint8_t> Render(int width, int height, double t) {
  std::vector<uint8_t> pic(static_cast<size_t>(width) * height * 3 / 2);
  uint8_t* yp = pic.data();
  uint8_t* up = yp + static_cast<size_t>(width) * height;
  uint8_t* vp = up + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) yp[static_cast<size_t>(y) * width + x] = ToByte(Scene(x, y, t, width, height).y);
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      const Colour c = Scene(2 * x + 0.5, 2 * y + 0.5, t, width, height);
      up[static_cast<size_t>(y) * (width / 2) + x] = ToByte(c.u);
      vp[static_cast<size_t>(y) * (width / 2) + x] = ToByte(c.v);
    }
  return pic;
}

}  // namespace

Clip MakeDemoClip(int width, int height, int frames) {
  Clip clip;
  clip.width = width;
  clip.height = height;
  clip.frames = frames;
  for (int t = 0; t < 2 * frames; ++t) clip.truth.push_back(Render(width, height, t));
  return clip;
}

std::vector<uint8_t> Clip::Woven(int frame) const {
  const std::vector<uint8_t>& top = truth[2 * static_cast<size_t>(frame)];
  const std::vector<uint8_t>& bottom = truth[2 * static_cast<size_t>(frame) + 1];
  std::vector<uint8_t> out(PictureBytes());
  auto weave = [&](size_t offset, int w, int h) {
    for (int y = 0; y < h; ++y) {
      const size_t at = offset + static_cast<size_t>(y) * w;
      memcpy(out.data() + at, (y % 2 == 0 ? top : bottom).data() + at, static_cast<size_t>(w));
    }
  };
  const size_t luma = static_cast<size_t>(width) * height;
  weave(0, width, height);
  weave(luma, width / 2, height / 2);
  weave(luma + luma / 4, width / 2, height / 2);
  return out;
}

namespace {

double SquaredError(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum / static_cast<double>(n);
}

}  // namespace

double LumaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height) {
  return SquaredError(a, b, static_cast<size_t>(width) * height);
}

double ChromaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height) {
  const size_t luma = static_cast<size_t>(width) * height;
  return SquaredError(a + luma, b + luma, 2 * static_cast<size_t>(width / 2) * (height / 2));
}

double Psnr(double mse) { return mse <= 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse); }

}  // namespace strovex_cli
