// Progress on standard error: frames done, frames per second and, when the
// total is known, the time left. One line, rewritten in place.
#ifndef STROVEX_TOOLS_PROGRESS_H
#define STROVEX_TOOLS_PROGRESS_H

#include <stdint.h>

#include <chrono>
#include <string>

namespace strovex_cli {

class Progress {
 public:
  // `total` -1 when unknown.
  explicit Progress(int64_t total);
  // Redraws at most a few times a second.
  void Update(int64_t done);
  // Draws the final state and ends the line.
  void Finish(int64_t done);

 private:
  void Draw(int64_t done);

  int64_t total_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

// "1:05" or "1:02:05".
std::string FormatDuration(double seconds);

}  // namespace strovex_cli

#endif
