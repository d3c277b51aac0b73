// strovex: the command-line deinterlacer (see `strovex --help`).
#include "cli/cli.h"

int main(int argc, char** argv) { return strovex_cli::Main(argc, argv); }
