// The formatting of the library's texts: the conversions its logs use, made
// byte for byte as printf makes them; the rest is left to vsnprintf.
#include "core/OutputFormat.hpp"

#include <sys/types.h>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum Length { kPlain, kLong, kLongLong, kSize };

// One conversion: %[flags][width][.precision][length]conversion.
struct Spec {
  bool left = false;   // "-": padded on the right
  bool plus = false;   // "+": a sign for every signed value
  bool space = false;  // " ": a space where a plus sign would go
  bool zero = false;   // "0": padded with zeros after the sign
  int width = 0;
  int precision = -1;  // -1: none given
  Length length = kPlain;
  char conversion = '\0';
};

// Digits as printf reads them (no sign); false past a reasonable size.
bool ReadNumber(const char** p, int* value) {
  int v = 0;
  while (**p >= '0' && **p <= '9') {
    v = v * 10 + (**p - '0');
    if (v > 4096) return false;
    ++*p;
  }
  *value = v;
  return true;
}

// Parses the conversion after its "%"; false for one left to vsnprintf.
bool ParseSpec(const char** p, Spec* s) {
  for (;; ++*p) {
    const char c = **p;
    if (c == '-') {
      s->left = true;
    } else if (c == '+') {
      s->plus = true;
    } else if (c == ' ') {
      s->space = true;
    } else if (c == '0') {
      s->zero = true;
    } else {
      break;
    }
  }
  if (!ReadNumber(p, &s->width) || **p == '$') return false;
  if (**p == '.') {
    ++*p;
    if (!ReadNumber(p, &s->precision)) return false;
  }
  if (**p == 'l') {
    ++*p;
    s->length = kLong;
    if (**p == 'l') {
      ++*p;
      s->length = kLongLong;
    }
  } else if (**p == 'z') {
    ++*p;
    s->length = kSize;
  }
  s->conversion = **p;
  if (s->conversion == '\0') return false;
  ++*p;
  switch (s->conversion) {
    case 'd':
    case 'i':
    case 'u':
      return true;
    case 'e':
    case 'f':
    case 'g':
      return s->length == kPlain || s->length == kLong;
    case 's':
    case 'c':
      return s->length == kPlain && !s->zero;
    default:
      return false;
  }
}

// The text being made; full once it would not fit with its final '\0'.
struct Writer {
  char* out;
  int size;
  int length = 0;
  bool full = false;

  void Put(const char* text, int count) {
    if (!Room(count)) return;
    std::memcpy(out + length, text, static_cast<std::size_t>(count));
    length += count;
  }
  void Repeat(char c, int count) {
    if (!Room(count)) return;
    std::memset(out + length, c, static_cast<std::size_t>(count));
    length += count;
  }

 private:
  // Whether count > 0 characters fit before the end (one place is kept for
  // the terminating zero); the output is full from the first that does not.
  bool Room(int count) {
    if (count <= 0) return false;
    if (count >= size - length) full = true;
    return !full;
  }
};

// A field: sign, zeros the precision asks for, then the text, padded to the
// width: on the right with "-", with zeros after the sign when zero_pad,
// otherwise with spaces on the left.
void Field(Writer* w, const Spec& s, char sign, int precision_zeros, const char* text, int count,
           bool zero_pad) {
  const int used = (sign != '\0' ? 1 : 0) + precision_zeros + count;
  const int pad = s.width > used ? s.width - used : 0;
  if (!s.left && !zero_pad) w->Repeat(' ', pad);
  if (sign != '\0') w->Put(&sign, 1);
  if (!s.left && zero_pad) w->Repeat('0', pad);
  w->Repeat('0', precision_zeros);
  w->Put(text, count);
  if (s.left) w->Repeat(' ', pad);
}

char SignOf(const Spec& s, bool negative) {
  if (negative) return '-';
  if (s.plus) return '+';
  return s.space ? ' ' : '\0';
}

void Integer(Writer* w, const Spec& s, va_list* args) {
  unsigned long long magnitude = 0;
  bool negative = false;
  if (s.conversion == 'u') {
    switch (s.length) {
      case kLong:
        magnitude = va_arg(*args, unsigned long);
        break;
      case kLongLong:
        magnitude = va_arg(*args, unsigned long long);
        break;
      case kSize:
        magnitude = va_arg(*args, std::size_t);
        break;
      default:
        magnitude = va_arg(*args, unsigned int);
        break;
    }
  } else {
    long long value = 0;
    switch (s.length) {
      case kLong:
        value = va_arg(*args, long);
        break;
      case kLongLong:
        value = va_arg(*args, long long);
        break;
      case kSize:
        value = va_arg(*args, ssize_t);
        break;
      default:
        value = va_arg(*args, int);
        break;
    }
    negative = value < 0;
    magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                         : static_cast<unsigned long long>(value);
  }
  char digits[24];
  int count = 0;
  // A precision of 0 prints no digit for 0.
  if (magnitude != 0 || s.precision != 0) {
    count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  }
  const int zeros = s.precision > count ? s.precision - count : 0;
  const char sign = s.conversion == 'u' ? '\0' : SignOf(s, negative);
  Field(w, s, sign, zeros, digits, count, s.zero && !s.left && s.precision < 0);
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
constexpr int kQuickDigits = 9;  // the most digits after the point made quickly

// v * 10^k for |k| <= 22 in one rounding.
double Scaled(double v, int k) { return k >= 0 ? v * kExactPowers[k] : v / kExactPowers[-k]; }

// %.<precision>e of v > 0 with a precision of at most 9, the common case of
// the logs, made by one multiplication instead of the exact conversion:
// v * 10^k lands in [10^precision, 10^(precision+1)) with an error below
// two units in its last place, so its rounding to an integer is the exact
// one unless it lies that close to a half (then, and outside the range of
// exact powers, false: the exact conversion makes it). Writes the digits
// and the exponent, as printf does, to out and returns their count.
int QuickScientific(double v, int precision, char* out) {
  if (precision > kQuickDigits || !(v >= 1e-300)) return -1;
  // v = f 2^binary with f in [1, 2) (v is normal): floor(binary log10(2)),
  // here by log10(2) ~ 78913 / 2^18, is floor(log10(v)) or one less; the
  // search steps up once if need be (a second step leaves v to the exact
  // conversion).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int binary = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  int decimal = (binary * 78913) >> 18;
  const double low = kExactPowers[precision];
  double scaled = 0.0;
  for (int tries = 0;; ++tries) {
    const int k = precision - decimal;
    if (k > kLargestExactPower || -k > kLargestExactPower || tries == 2) return -1;
    scaled = Scaled(v, k);
    if (scaled < low * 10.0) break;
    ++decimal;
  }
  if (scaled < low) return -1;
  // scaled < 10^10: its integer part by truncation.
  auto digits = static_cast<std::uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(digits);
  if (std::fabs(fraction - 0.5) <= scaled * 1e-15) return -1;
  if (fraction > 0.5) ++digits;
  if (digits == static_cast<std::uint64_t>(low * 10.0)) {  // rounded up to 10.000...
    digits /= 10;
    ++decimal;
  }
  char text[24] = "";
  const int count = static_cast<int>(std::to_chars(text, text + sizeof text, digits).ptr - text);
  int length = 0;
  out[length++] = text[0];
  if (precision > 0) out[length++] = '.';
  for (int k = 1; k < count; ++k) out[length++] = text[k];
  out[length++] = 'e';
  out[length++] = decimal < 0 ? '-' : '+';
  const int magnitude = decimal < 0 ? -decimal : decimal;
  if (magnitude < 10) out[length++] = '0';
  length += static_cast<int>(std::to_chars(out + length, out + length + 4, magnitude).ptr -
                             (out + length));
  return length;
}

// false for a value left to vsnprintf (infinite or NaN, or too long).
bool Floating(Writer* w, const Spec& s, va_list* args) {
  const double value = va_arg(*args, double);
  if (!std::isfinite(value)) return false;
  const char sign = SignOf(s, std::signbit(value));
  const bool zero_pad = s.zero && !s.left;
  if (s.conversion == 'e') {
    char quick[48];
    const int length = QuickScientific(std::fabs(value), s.precision < 0 ? 6 : s.precision, quick);
    if (length > 0) {
      Field(w, s, sign, 0, quick, length, zero_pad);
      return true;
    }
  }
  const std::chars_format style = s.conversion == 'e'   ? std::chars_format::scientific
                                  : s.conversion == 'f' ? std::chars_format::fixed
                                                        : std::chars_format::general;
  char digits[512];
  const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(value), style,
                                    s.precision < 0 ? 6 : s.precision);
  if (result.ec != std::errc()) return false;
  Field(w, s, sign, 0, digits, static_cast<int>(result.ptr - digits), zero_pad);
  return true;
}

// false for a null string (left to vsnprintf).
bool Text(Writer* w, const Spec& s, va_list* args) {
  if (s.conversion == 'c') {
    const char c = static_cast<char>(va_arg(*args, int));
    Field(w, s, '\0', 0, &c, 1, false);
    return true;
  }
  const char* text = va_arg(*args, const char*);
  if (text == nullptr) return false;
  const std::size_t limit =
      s.precision < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(s.precision);
  const std::size_t count = strnlen(text, limit);
  if (count > 1u << 30) return false;
  Field(w, s, '\0', 0, text, static_cast<int>(count), false);
  return true;
}

// The conversions of format, in order, from args.
bool Format(Writer* w, const char* format, va_list* args) {
  const char* p = format;
  while (*p != '\0' && !w->full) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      w->Put(p, static_cast<int>(std::strlen(p)));
      break;
    }
    w->Put(p, static_cast<int>(percent - p));
    p = percent + 1;
    if (*p == '%') {
      w->Put(p, 1);
      ++p;
      continue;
    }
    Spec s;
    if (!ParseSpec(&p, &s)) return false;
    switch (s.conversion) {
      case 'd':
      case 'i':
      case 'u':
        Integer(w, s, args);
        break;
      case 'e':
      case 'f':
      case 'g':
        if (!Floating(w, s, args)) return false;
        break;
      default:
        if (!Text(w, s, args)) return false;
        break;
    }
  }
  return !w->full;
}

}  // namespace

int OutputFormat_Text(char* out, int size, const char* format, va_list args) {
  Writer w{out, size};
  va_list own;
  va_copy(own, args);
  const bool made = Format(&w, format, &own);
  va_end(own);
  if (!made) return -1;
  out[w.length] = '\0';
  return w.length;
}

const char* OutputFormat_Whole(char* buffer, int size, std::vector<char>* large, const char* format,
                               va_list args) {
  if (OutputFormat_Text(buffer, size, format, args) >= 0) return buffer;
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, static_cast<std::size_t>(size), format, copy);
  va_end(copy);
  if (length < 0) return nullptr;
  if (length < size) return buffer;
  large->resize(static_cast<std::size_t>(length) + 1);
  va_copy(copy, args);
  std::vsnprintf(large->data(), large->size(), format, copy);
  va_end(copy);
  return large->data();
}

int OutputFormat_Print(char* out, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = -1;
  if (size >= 1 && size <= INT_MAX) {
    length = OutputFormat_Text(out, static_cast<int>(size), format, args);
  }
  if (length < 0) length = std::vsnprintf(out, size, format, args);
  va_end(args);
  return length;
}
