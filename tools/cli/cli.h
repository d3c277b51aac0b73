// The tool's entry point, kept in the library so that main() is one line.
#ifndef STROVEX_TOOLS_CLI_H
#define STROVEX_TOOLS_CLI_H

namespace strovex_cli {

// Runs the command line; returns the exit status: 0 success, 1 failure,
// 2 bad usage. Errors go to standard error as one line.
int Main(int argc, char** argv);

}  // namespace strovex_cli

#endif
