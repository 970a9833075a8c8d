/*
 * Turns the bytes of a PNG file into RGB pixels and measures colours by sRGB luminance and
 * contrast. ReadPng walks the chunks, joins the compressed data, has Inflate unpack it, then
 * undoes each row's filter from the row above and the bytes to the left. Inflate takes the stream
 * block by block from one BitReader, whose position is shared by the block headers, the Huffman
 * tables and the coded data, so reads must happen in stream order. Running out of input is
 * remembered in the reader as a flag and not thrown, so the decoding loops have to ask for it.
 */
#include "tests/png_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace quibtrak::test {

namespace {

// Reads a deflate stream bit by bit, the lowest bit of each byte first.
class BitReader {
 public:
  BitReader(const std::string& data, size_t at) : data_(data), at_(at) {}

  // The next `count` bits (up to 16) as a number, the first the lowest.
  // Past the end it gives 0 and marks the stream as cut.
  int Bits(int count) {
    while (held_ < count) {
      if (at_ >= data_.size()) {
        // The flag is never cleared. Bits left in the buffer stay there, so a caller can make
        // several reads in a row and test cut() once afterwards.
        cut_ = true;
        return 0;
      }
      // New bytes go above the bits still held. With at most 15 bits held when a byte is added,
      // the buffer never needs more than 23 of its 32 bits.
      buffer_ |= static_cast<uint32_t>(static_cast<uint8_t>(data_[at_++])) << held_;
      held_ += 8;
    }
    const int value = static_cast<int>(buffer_ & ((1u << count) - 1));
    buffer_ >>= count;
    held_ -= count;
    return value;
  }

  // Drops the bits left of the current byte.
  void ToByte() {
    // Bits loads a byte only when it runs short, so fewer than 8 bits are left after a read, and
    // they belong to the byte last loaded. Clearing them leaves at_ on the next whole byte.
    buffer_ = 0;
    held_ = 0;
  }

  // The next byte, at a byte boundary.
  int Byte() { return Bits(8); }

  bool cut() const { return cut_; }

 private:
  // Held by reference: the string must outlive the reader.
  const std::string& data_;
  size_t at_;
  uint32_t buffer_ = 0;
  int held_ = 0;
  bool cut_ = false;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in the order of their codes.
struct Huffman {
  std::array<int, 16> counts{};
  std::vector<int> symbols;
};

// The code whose symbol i has the code length lengths[i] (0: unused).
Huffman BuildCode(const std::vector<int>& lengths) {
  // Lengths must lie in 0 to 15, the range of counts. The 3-bit lengths and the symbols below 16
  // that Inflate stores keep to that.
  Huffman code;
  for (const int length : lengths) ++code.counts[length];
  code.counts[0] = 0;
  std::array<int, 16> offsets{};
  // offsets[n] becomes the place in symbols of the first symbol with length n. Lengths {2, 1, 0,
  // 2} give offsets 0 for length 1 and 1 for length 2, so symbols starts 1, 0, 3: shorter codes
  // first, equal lengths by symbol number.
  for (int length = 1; length < 15; ++length) {
    offsets[length + 1] = offsets[length] + code.counts[length];
  }
  code.symbols.assign(lengths.size(), 0);
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) {
      code.symbols[offsets[lengths[symbol]]++] = static_cast<int>(symbol);
    }
  }
  return code;
}

// The next symbol of `code` in the stream, or -1 when no code matches.
int Decode(BitReader& in, const Huffman& code) {
  int value = 0;  // the bits read so far, the first the highest
  int first = 0;  // the first code of the current length
  int index = 0;  // the index of that code's symbol
  for (int length = 1; length < 16; ++length) {
    value |= in.Bits(1);
    const int count = code.counts[length];
    // Codes of one length are consecutive numbers, so the distance from first is also the distance
    // in symbols. With the lengths {2, 1, 0, 2}, the bits 1, 0 fail at length 1 (1 - 0 is not
    // below 1); then first is 2, index is 1, value is 2, and the result is symbols[1], which is 0.
    if (value - first < count) return code.symbols[index + value - first];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return -1;
}

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has base 13 and one
// extra bit, so it means a length of 13 or 14.
constexpr int kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,     5,     7,    9,    13,
                                   17,   25,   33,   49,    65,    97,   129,  193,
                                   257,  385,  513,  769,   1025,  1537, 2049, 3073,
                                   4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Inflates one block coded by `lengths` and `distances` onto *out.
bool InflateCodes(BitReader& in, const Huffman& lengths, const Huffman& distances,
                  std::string* out) {
  for (;;) {
    const int symbol = Decode(in, lengths);
    // Past the end Bits keeps giving 0, which may well match a code. Without the test of cut() the
    // loop could append that symbol forever.
    if (symbol < 0 || in.cut()) return false;
    if (symbol < 256) {
      *out += static_cast<char>(symbol);
      continue;
    }
    if (symbol == 256) return true;
    // The fixed code also gives codes to 286 and 287, which have no entry in the length tables.
    if (symbol - 257 >= 29) return false;
    const int length = kLengthBase[symbol - 257] + in.Bits(kLengthExtra[symbol - 257]);
    const int which = Decode(in, distances);
    if (which < 0 || which >= 30) return false;
    const size_t distance =
        static_cast<size_t>(kDistanceBase[which] + in.Bits(kDistanceExtra[which]));
    // A copy may not reach back before the start of the output; the index below would wrap around.
    if (distance > out->size()) return false;
    // The copy goes byte by byte because it may overlap what it writes: with "ab" in *out,
    // distance 2 and length 5 append "ababa".
    for (int i = 0; i < length; ++i) *out += (*out)[out->size() - distance];
  }
}

// Inflates the zlib stream `data` onto *out.
bool Inflate(const std::string& data, std::string* out) {
  // The low four bits of the first byte name the method, 8 for deflate; bit 0x20 of the second
  // announces a preset dictionary, which is refused.
  if (data.size() < 2 || (static_cast<uint8_t>(data[0]) & 0x0F) != 8 ||
      (static_cast<uint8_t>(data[1]) & 0x20) != 0) {
    return false;
  }
  BitReader in(data, 2);
  for (bool last = false; !last;) {
    last = in.Bits(1) == 1;
    const int type = in.Bits(2);
    if (type == 0) {
      in.ToByte();
      const int length = in.Byte() | (in.Byte() << 8);
      const int complement = in.Byte() | (in.Byte() << 8);
      if ((length ^ 0xFFFF) != complement) return false;
      for (int i = 0; i < length; ++i) *out += static_cast<char>(in.Byte());
    } else if (type == 1) {
      // The fixed code is not sent in the stream, so its lengths are set here. Thirty distances of
      // 5 bits leave the patterns 11110 and 11111 without a symbol, and Decode answers those with
      // -1.
      std::vector<int> lengths(288, 8);
      for (int i = 144; i < 256; ++i) lengths[i] = 9;
      for (int i = 256; i < 280; ++i) lengths[i] = 7;
      if (!InflateCodes(in, BuildCode(lengths), BuildCode(std::vector<int>(30, 5)),
                        out)) {
        return false;
      }
    } else if (type == 2) {
      const int literal_count = in.Bits(5) + 257;
      const int distance_count = in.Bits(5) + 1;
      const int length_count = in.Bits(4) + 4;
      // The lengths of the code-length code come in this order, and a block may stop early; those
      // not sent stay 0, unused.
      constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                  11, 4,  12, 3, 13, 2, 14, 1, 15};
      std::vector<int> code_lengths(19, 0);
      for (int i = 0; i < length_count; ++i) code_lengths[kOrder[i]] = in.Bits(3);
      const Huffman code_code = BuildCode(code_lengths);
      std::vector<int> lengths;
      // Literal and distance lengths are read as one list because a repeat may run across the
      // border between them.
      while (static_cast<int>(lengths.size()) < literal_count + distance_count) {
        const int symbol = Decode(in, code_code);
        if (symbol < 0 || in.cut()) return false;
        if (symbol < 16) {
          lengths.push_back(symbol);
        } else if (symbol == 16) {
          if (lengths.empty()) return false;
          const int repeat = 3 + in.Bits(2);
          lengths.insert(lengths.end(), repeat, lengths.back());
        } else {
          const int repeat = symbol == 17 ? 3 + in.Bits(3) : 11 + in.Bits(7);
          lengths.insert(lengths.end(), repeat, 0);
        }
      }
      // A repeat can overshoot the announced total, which makes the block invalid.
      if (static_cast<int>(lengths.size()) != literal_count + distance_count)
        return false;
      const std::vector<int> literal_lengths(lengths.begin(),
                                             lengths.begin() + literal_count);
      const std::vector<int> distance_lengths(lengths.begin() + literal_count,
                                              lengths.end());
      if (!InflateCodes(in, BuildCode(literal_lengths), BuildCode(distance_lengths),
                        out)) {
        return false;
      }
    } else {
      return false;
    }
    // Catches a stored block that ran out of input, since its loop appends zeros without noticing.
    if (in.cut()) return false;
  }
  return true;
}

// The big-endian 32-bit number at `at` of `bytes`.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
  // Needs at + 4 <= bytes.size(). The bytes 0, 0, 1, 44 give 300.
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The Paeth predictor of a PNG filter.
int Paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  // The order of ties, left before up before up_left, is part of the PNG format; another order
  // would spoil the row and those predicted from it. Left 10, up 20 and up_left 12 give the
  // estimate 18, nearest to up, so 20.
  if (to_left <= to_up && to_left <= to_up_left) return left;
  return to_up <= to_up_left ? up : up_left;
}

}  // namespace

// On failure *image may already hold the new size or some of the rows, so callers should use it
// only after true.
bool ReadPng(const std::string& bytes, Image* image, std::string* error) {
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    *error = "no PNG signature";
    return false;
  }
  int channels = 0;
  std::string compressed;
  bool header_seen = false;
  // A chunk has 12 bytes around its data: length, type and checksum, 4 each. A chunk that claims
  // more than the file holds ends the walk, and the checks after the loop judge what was gathered.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const size_t length = BigEndian32(bytes, at);
    if (at + 12 + length > bytes.size()) break;
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    at += 12 + length;
    if (type == "IHDR" && length == 13) {
      // A size of 2^31 or more turns negative in the cast and is refused by the check after the
      // loop.
      image->width = static_cast<int>(BigEndian32(data, 0));
      image->height = static_cast<int>(BigEndian32(data, 4));
      const int depth = static_cast<uint8_t>(data[8]);
      const int colour_type = static_cast<uint8_t>(data[9]);
      channels = colour_type == 0   ? 1
                 : colour_type == 2 ? 3
                 : colour_type == 4 ? 2
                 : colour_type == 6 ? 4
                                    : 0;
      if (depth != 8 || channels == 0 || data[10] != 0 || data[11] != 0 ||
          data[12] != 0) {
        *error = "a PNG of depth " + std::to_string(depth) + ", colour type " +
                 std::to_string(colour_type) +
                 " or interlaced, which this reader does not know";
        return false;
      }
      header_seen = true;
    } else if (type == "IDAT") {
      // The IDAT chunks carry one zlib stream that may be split at any byte, so it is joined
      // before inflating.
      compressed += data;
    } else if (type == "IEND") {
      break;
    }
  }
  if (!header_seen || image->width <= 0 || image->height <= 0) {
    *error = "no image header";
    return false;
  }
  std::string raw;
  if (!Inflate(compressed, &raw)) {
    *error = "the image data do not inflate";
    return false;
  }
  // Each row is stored as one filter byte and then stride bytes: 3 RGB pixels take 10.
  const size_t stride = static_cast<size_t>(image->width) * channels;
  if (raw.size() < (stride + 1) * image->height) {
    *error = "the image data are short: " + std::to_string(raw.size()) + " bytes";
    return false;
  }
  // The first row has none above it; the filters then count the bytes above as 0.
  std::vector<uint8_t> previous(stride, 0);
  std::vector<uint8_t> row(stride);
  image->pixels.clear();
  image->pixels.reserve(static_cast<size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y) {
    const size_t start = y * (stride + 1);
    const int filter = static_cast<uint8_t>(raw[start]);
    for (size_t x = 0; x < stride; ++x) {
      const int value = static_cast<uint8_t>(raw[start + 1 + x]);
      // Left means the same sample of the pixel before, channels bytes back, already unfiltered:
      // in RGBA, byte 5 looks at byte 1.
      const int left = x >= static_cast<size_t>(channels) ? row[x - channels] : 0;
      const int up = previous[x];
      const int up_left = x >= static_cast<size_t>(channels) ? previous[x - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          // The sum is an int, so it does not wrap: 200 and 100 average to 150.
          predicted = (left + up) / 2;
          break;
        case 4:
          predicted = Paeth(left, up, up_left);
          break;
        default:
          *error = "row " + std::to_string(y) + " has the unknown filter " +
                   std::to_string(filter);
          return false;
      }
      // Filters work modulo 256, so the cast is meant to wrap: 250 + 10 gives 4.
      row[x] = static_cast<uint8_t>(value + predicted);
    }
    for (int x = 0; x < image->width; ++x) {
      const uint8_t* pixel = &row[static_cast<size_t>(x) * channels];
      // Grey pictures repeat their one sample; with a single channel, pixel[1] would already
      // belong to the next pixel or lie past the row.
      image->pixels.push_back(channels < 3 ? Rgb{pixel[0], pixel[0], pixel[0]}
                                           : Rgb{pixel[0], pixel[1], pixel[2]});
    }
    previous = row;
  }
  return true;
}

double Luminance(Rgb colour) {
  const auto linear = [](uint8_t value) {
    const double c = value / 255.0;
    // The sRGB curve is a straight line near black: a sample of 10 (0.039) takes the line, 11
    // (0.043) the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) +
         0.0722 * linear(colour.b);
}

double Contrast(Rgb a, Rgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Taking the larger luminance on top makes the order of the colours irrelevant. The 0.05 keeps
  // the divisor above 0: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace quibtrak::test
