/*
 * Keeps one status line on standard error up to date. Update limits how often the line is redrawn,
 * while Finish draws regardless and then ends the line. Speed is the average since construction,
 * and the time left follows from it.
 */
#include "progress.h"

#include <math.h>
#include <stdio.h>

namespace strovex_cli {

std::string FormatDuration(double seconds) {
  const long s = seconds < 0 ? 0 : lround(seconds);
  char buf[32];
  if (s >= 3600) {
    snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

Progress::Progress(int64_t total) : total_(total), start_(std::chrono::steady_clock::now()), last_(start_) {}

void Progress::Update(int64_t done) {
  const auto now = std::chrono::steady_clock::now();
  // The first call draws at once; later ones wait 250 ms.
  if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
  last_ = now;
  Draw(done);
}

void Progress::Finish(int64_t done) {
  Draw(done);
  fputc('\n', stderr);
}

void Progress::Draw(int64_t done) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double fps = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  std::string line = "strovex: " + std::to_string(done);
  if (total_ >= done && total_ > 0) line += "/" + std::to_string(total_);
  char rate[48];
  snprintf(rate, sizeof rate, " frames  %.1f fps", fps);
  line += rate;
  // With 100 of 300 done at 50 fps this gives "0:04 left"; once done passes the total, both
  // disappear.
  if (total_ >= done && total_ > 0 && fps > 0)
    line += "  " + FormatDuration(static_cast<double>(total_ - done) / fps) + " left";
  fprintf(stderr, "\r%s\x1b[K", line.c_str());
  fflush(stderr);
  drawn_ = true;
}

}  // namespace strovex_cli
