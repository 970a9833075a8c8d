// A plain reader of the PNG pictures a browser's screenshot gives: 8 bits a
// sample, grey, RGB or RGBA, not interlaced, the zlib stream inflated by a
// decoder of its own (stored, fixed and dynamic Huffman blocks).
#ifndef QUIBTRAK_TESTS_PNG_IMAGE_H_
#define QUIBTRAK_TESTS_PNG_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quibtrak::test {

// One pixel's colour.
struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

// A picture, row by row from the top, each row left to right.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // width * height of them

  // The pixel at column x, row y (both within the picture).
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads the PNG file held in `bytes` into *image (alpha dropped). Returns
// false with what is wrong in *error when it is no PNG this reader knows.
bool ReadPng(const std::string& bytes, Image* image, std::string* error);

// The relative luminance of `colour` (sRGB), 0 for black to 1 for white.
double Luminance(Rgb colour);

// The contrast ratio of two colours, 1 (none) to 21 (black and white).
double Contrast(Rgb a, Rgb b);

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_PNG_IMAGE_H_
