// The few run-time functions the compiler calls on its own: the memory
// functions (memcpy and its kin, for copies and clears it generates),
// strlen (for a string view of a C string) and 64-bit division. They are compiled with
// the program's own real-mode flags: the 32-bit libgcc is protected-mode code and cannot
// be called from here.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  void* target = to;
  asm volatile("rep movsb" : "+D"(target), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  if (to <= from || static_cast<const uint8_t*>(from) + count <= to) {
    return memcpy(to, from, count);
  }
  // Overlapping with the target above: copy from the last byte down.
  void* last_to = static_cast<uint8_t*>(to) + count - 1;
  const void* last_from = static_cast<const uint8_t*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld"
               : "+D"(last_to), "+S"(last_from), "+c"(count)
               :
               : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* target = to;
  asm volatile("rep stosb" : "+D"(target), "+c"(count) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Unsigned 64-bit division by shifting and subtracting, one quotient bit a
// step; with a 32-bit divisor and dividend it is one divide instruction.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  if ((dividend >> 32) == 0 && (divisor >> 32) == 0 && divisor != 0) {
    const uint32_t n = static_cast<uint32_t>(dividend);
    const uint32_t d = static_cast<uint32_t>(divisor);
    if (remainder != nullptr) *remainder = n % d;
    return n / d;
  }
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = rest << 1 | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
  return __udivmoddi4(dividend, divisor, nullptr);
}

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = 0;
  __udivmoddi4(dividend, divisor, &remainder);
  return remainder;
}

// Signed division truncates towards zero; the remainder takes the
// dividend's sign.
int64_t __divdi3(int64_t dividend, int64_t divisor) {
  const bool negative = (dividend < 0) != (divisor < 0);
  const uint64_t n = dividend < 0 ? 0 - static_cast<uint64_t>(dividend) : dividend;
  const uint64_t d = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : divisor;
  const uint64_t q = __udivmoddi4(n, d, nullptr);
  return static_cast<int64_t>(negative ? 0 - q : q);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
  const uint64_t n = dividend < 0 ? 0 - static_cast<uint64_t>(dividend) : dividend;
  const uint64_t d = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : divisor;
  uint64_t r = 0;
  __udivmoddi4(n, d, &r);
  return static_cast<int64_t>(dividend < 0 ? 0 - r : r);
}

}  // extern "C"
