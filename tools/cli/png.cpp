/*
 * Writes an RGB image as a PNG through libpng; a build without STROVEX_HAVE_PNG keeps the same
 * entry point but throws from it. The encoder fills a temporary file and reports failure as a
 * false result plus a message in the state it was handed. Only when encoding, flushing and closing
 * have all succeeded is that file renamed to the requested path.
 */
#include "png.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "common.h"

#ifdef STROVEX_HAVE_PNG
#include <png.h>
#endif

namespace strovex_cli {

bool PngAvailable() {
#ifdef STROVEX_HAVE_PNG
  return true;
#else
  return false;
#endif
}

#ifdef STROVEX_HAVE_PNG

namespace {

// libpng reports errors by longjmp; the handler keeps the message first.
struct PngState {
  std::string error;
};

// libpng does not allow an error handler to return, so this jumps to the setjmp in Encode once the
// message is copied.
void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  state->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool Encode(FILE* file, const uint8_t* rgb, int width, int height, PngState* state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
  if (png == nullptr) {
    state->error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // libpng takes one pointer per row: with width 100, row 2 starts at byte 600.
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3);
  // An error lands back at the setjmp with a nonzero value, so the block is skipped, ok stays
  // false and the cleanup still runs.
  volatile bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok;
}

}  // namespace

void WritePng(const std::string& path, const uint8_t* rgb, int width, int height) {
  const std::string temp = path + ".strovex-tmp";
  FILE* file = fopen(temp.c_str(), "wb");
  if (file == nullptr) throw CliError(SystemMessage("cannot create '" + path + "'", errno));
  PngState state;
  const bool encoded = Encode(file, rgb, width, height, &state);
  // stdio may hold bytes back until now, so a full disk can first show here; errno is saved before
  // fclose or unlink can change it.
  const bool flushed = fflush(file) == 0 && !ferror(file);
  const int flush_errno = errno;
  const bool closed = fclose(file) == 0;
  if (!encoded || !flushed || !closed) {
    unlink(temp.c_str());
    if (!encoded) throw CliError("cannot write '" + path + "': " + state.error);
    throw CliError(SystemMessage("cannot write '" + path + "'", flush_errno));
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    unlink(temp.c_str());
    throw CliError(SystemMessage("cannot write '" + path + "'", e));
  }
}

#else

void WritePng(const std::string& path, const uint8_t*, int, int) {
  throw CliError("cannot write '" + path + "': this build has no PNG support (libpng was not found)");
}

#endif

}  // namespace strovex_cli
