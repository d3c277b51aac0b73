// A tiny 5x7 bitmap font (descenders two rows below) for the demo's labels: lower-case letters (upper
// case is drawn as lower case, but for B, as in dB), digits and a little punctuation.
#ifndef STROVEX_TOOLS_FONT_H
#define STROVEX_TOOLS_FONT_H

#include <stdint.h>

#include <string>

namespace strovex_cli {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;  // 7 rows and 2 for descenders
constexpr int kGlyphAdvance = 6;

// The rows of `c`, bit 4 the leftmost pixel; null for a character the
// font does not have (drawn as a space).
const uint8_t* Glyph(char c);

// Draws `text` into an RGB image (`stride` bytes per row) with its top
// left corner at (x, y), clipped to width x height.
void DrawText(uint8_t* rgb, int width, int height, int stride, int x, int y, const std::string& text,
              const uint8_t colour[3]);

int TextWidth(const std::string& text);

}  // namespace strovex_cli

#endif
