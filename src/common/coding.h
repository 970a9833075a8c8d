// Little-endian field decoding and encoding for the BBS's binary records.
// Records are read whole into byte buffers; fields are taken at fixed offsets
// with these helpers, never through struct overlays.
#ifndef QUIBTRAK_COMMON_CODING_H_
#define QUIBTRAK_COMMON_CODING_H_

#include <cstdint>

namespace quibtrak {

// Returns the unsigned 8-bit value at buf[0].
inline uint8_t DecodeU8(const uint8_t* buf) { return buf[0]; }

// Returns the signed 16-bit little-endian value at buf[0..1].
inline int16_t DecodeI16(const uint8_t* buf) {
  return static_cast<int16_t>(static_cast<uint16_t>(buf[0]) |
                              static_cast<uint16_t>(buf[1]) << 8);
}

// Returns the signed 32-bit little-endian value at buf[0..3].
inline int32_t DecodeI32(const uint8_t* buf) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(buf[0]) | static_cast<uint32_t>(buf[1]) << 8 |
      static_cast<uint32_t>(buf[2]) << 16 | static_cast<uint32_t>(buf[3]) << 24);
}

// Stores value as a signed 16-bit little-endian field at buf[0..1].
inline void EncodeI16(uint8_t* buf, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  buf[0] = static_cast<uint8_t>(bits);
  buf[1] = static_cast<uint8_t>(bits >> 8);
}

// Stores value as a signed 32-bit little-endian field at buf[0..3].
inline void EncodeI32(uint8_t* buf, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  buf[0] = static_cast<uint8_t>(bits);
  buf[1] = static_cast<uint8_t>(bits >> 8);
  buf[2] = static_cast<uint8_t>(bits >> 16);
  buf[3] = static_cast<uint8_t>(bits >> 24);
}

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_CODING_H_
