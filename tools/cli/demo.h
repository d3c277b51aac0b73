// `strovex demo`: every method on the built-in test clip, measured against
// its ground truth, with a contact sheet of the results.
#ifndef STROVEX_TOOLS_DEMO_H
#define STROVEX_TOOLS_DEMO_H

#include <string>

namespace strovex_cli {

struct DemoOptions {
  std::string out_dir = "demo-out";
  bool quiet = false;
};

// Returns the exit status; throws CliError on failure.
int RunDemo(const DemoOptions& options);

}  // namespace strovex_cli

#endif
