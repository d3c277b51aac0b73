// PNG output of 8-bit RGB images (libpng).
#ifndef STROVEX_TOOLS_PNG_H
#define STROVEX_TOOLS_PNG_H

#include <stdint.h>

#include <string>

namespace strovex_cli {

// Whether this build can write PNG files.
bool PngAvailable();

// Writes `rgb` (height rows of width*3 bytes) to `path`, through a
// temporary file renamed into place. Throws CliError on failure.
void WritePng(const std::string& path, const uint8_t* rgb, int width, int height);

}  // namespace strovex_cli

#endif
