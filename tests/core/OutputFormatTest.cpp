// The library's own formatting against the C library's: the same bytes for
// every conversion it makes itself, and -1 (left to vsnprintf) for the rest.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/Output.hpp"
#include "core/OutputFormat.hpp"

namespace {

// The library's text, or "<left>" when it leaves the format to vsnprintf.
std::string Ours(const char* format, ...) {
  // The 1024-byte buffer is a limit the tests rely on: a text that needs more room, such as
  // "%1000d%100d", is expected to come back as "<left>".
  char out[1024];
  va_list args;
  va_start(args, format);
  const int length = OutputFormat_Text(out, sizeof out, format, args);
  va_end(args);
  if (length < 0) return "<left>";
  // The returned length must equal the bytes written up to the terminator. A wrong count therefore
  // fails the test even when the text itself matches.
  EXPECT_EQ(static_cast<std::size_t>(length), std::string(out).size()) << format;
  return out;
}

std::string Theirs(const char* format, ...) {
  char out[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, sizeof out, format, args);
  va_end(args);
  return out;
}

// Both calls get the same arguments. The message shows the format and values as written, so a
// failing line names the case that broke.
#define EXPECT_SAME(...) EXPECT_EQ(Ours(__VA_ARGS__), Theirs(__VA_ARGS__)) << #__VA_ARGS__

TEST(OutputFormatTest, TheLogsConversionsComeOutAsPrintfMakesThem) {
  // The format has one conversion of each kind: widths on ints, a space-flag exponent, two chars,
  // and "%.15s", which cuts the 22-character text to "f[    9] and mo".
  EXPECT_SAME("%5d %5d %5d %5d %.4e % .1e %c%c %.1e %.1e (%.15s)\n", 12, 0, -3, 123456, 1.9796e-16,
              1.0, 'S', 'D', 0.06, 2.5e-300, "f[    9] and more text");
  EXPECT_SAME("%d row/cols, %d non-zeros, %3.2f%% dense.\n\n", 10, 58, 58.0);
  EXPECT_SAME("Maximum of X. . . . . . . %5.4e var: (x[%5d])\n", 0.86399, 7);
  EXPECT_SAME("%-8s|%12s|%9s|%-15.15s|", "ab", "right", "", "a text longer than fifteen");
  // The lowest long long is written as -9223372036854775807LL - 1 because 9223372036854775808 does
  // not fit in long long. 1 << 40 needs more than 32 bits in %zu.
  EXPECT_SAME("%lld %ld %zu %u %i", -9223372036854775807LL - 1, -7L, std::size_t{1} << 40,
              4294967295u, INT_MIN);
  // The edge cases are "% f" of -0.0, which must keep its sign, "%e" of DBL_MAX, and "%20.19e" of
  // 0.1, which prints digits past the double's precision.
  EXPECT_SAME("%+2.1e|% 2.1e|%20.19e|%12.4e|%.17g|%g|%e|%f|% f|%5.2f", 3.0, -3.0, 0.1, -1e-308, 0.1,
              1e-5, DBL_MAX, 1234567.0, -0.0, 99.999);
  // For integers a precision turns off the 0 flag, so "%05.3d" of 7 gives "  007". "%.0d" of 0
  // prints no digit at all.
  EXPECT_SAME("%05d|%-5d|%+05d|% 05d|%.3d|%5.3d|%05.3d|%.0d|%5.0d|%+.0d", 42, 42, 42, 42, 7, -7, 7,
              0, 0, 0);
  EXPECT_SAME("%010.3e|%-12.2e|%+012.4f|%08g|%-8g|", -1.5e-7, 2.0, 3.14159, 1e10, 1e-10);
  EXPECT_SAME("no conversion at all");
  EXPECT_SAME("%%|%c|%3c|%-3c|", 'x', 'y', 'z');
}

TEST(OutputFormatTest, RoundingAndSpecialPointsAgreeOverManyValues) {
  // A fixed seed makes every run test the same values.
  std::mt19937_64 random(36);
  const char* formats[] = {"%.4e", "% .1e", "%5.4e", "%.0e", "%.10e", "%e",   "%.17g",
                           "%g",   "%.3g",  "%.0g",  "%f",   "%.2f",  "%.0f", "%12.4e"};
  // The values cover exact binary ties (0.5, 1.5, 2.5 under "%.0f"), subnormals down to 5e-324,
  // 1e23 (which has no exact double) and 9.99995 or 999999.5, where rounding carries into a new
  // leading digit.
  std::vector<double> values = {0.0,     -0.0,    0.5,     1.5,     2.5,
                                0.125,   1e-320,  5e-324,  DBL_MAX, DBL_MIN,
                                9.99995, 0.99995, 1e22,    1e23,    123456789012345678.0,
                                0.0001,  0.00001, 999999.5};
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 300);
  for (int k = 0; k < 3000; ++k) {
    // With exponents -320 to 300 and mantissas below 10, values stay below DBL_MAX but reach into
    // the subnormals.
    values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  }
  // Numbers that lie halfway between two printed ones.
  for (int k = 0; k < 500; ++k) {
    // Each value is an exact binary fraction that ends in 5 in decimal. For example (0 + 0.5) /
    // 1024 = 0.00048828125, which under "%.6e" lies exactly between 4.882812e-04 and 4.882813e-04.
    values.push_back((static_cast<double>(random() % 200000) + 0.5) / 1024.0);
  }
  for (double v : values) {
    for (const char* f : formats) EXPECT_SAME(f, v);
  }
}

// %.<p>e rounds each value once, at the last digit asked for: values just
// beside a half of that digit, beside a power of ten (where the exponent
// changes) and at random, at every precision up to 10, from the smallest
// normal numbers to the largest.
TEST(OutputFormatTest, ScientificDigitsAgreeBesideHalvesAndPowersOfTen) {
  std::mt19937_64 random(3636);
  std::vector<double> values;
  // Each value is pushed with its neighbour on either side, so both sides of a rounding or
  // exponent boundary are checked.
  auto near = [&](double v) {
    values.push_back(v);
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, HUGE_VAL));
  };
  for (int e = -308; e <= 308; ++e) near(std::pow(10.0, e));
  char text[64];
  for (int k = 0; k < 20000; ++k) {
    // d.ddd...d5e<exponent> with 1 to 16 digits: the half of a last digit.
    const int digits = 1 + static_cast<int>(random() % 16);
    // The text is built as a leading digit 1 to 9, random middle digits, then a final 5 and an
    // exponent from -40 to 39. With 3 digits this gives, for example, "4.275e-12", the half of the
    // third digit for "%.2e". strtod returns the nearest double, so near also adds its neighbours.
    int at = std::snprintf(text, sizeof text, "%d.", 1 + static_cast<int>(random() % 9));
    for (int d = 1; d < digits; ++d) text[at++] = static_cast<char>('0' + random() % 10);
    std::snprintf(text + at, sizeof text - at, "5e%d", static_cast<int>(random() % 80) - 40);
    near(std::strtod(text, nullptr));
    // 9.99...95 rounds up into the next power of ten.
    at = std::snprintf(text, sizeof text, "9.");
    for (int d = 1; d < digits; ++d) text[at++] = '9';
    std::snprintf(text + at, sizeof text - at, "5e%d", static_cast<int>(random() % 80) - 40);
    near(std::strtod(text, nullptr));
    // A random bit pattern covers subnormals and every exponent. Infinities and NaNs are dropped
    // because those go to vsnprintf.
    std::uint64_t bits = random();
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  const char* formats[] = {"%.0e", "%.1e", "%.2e", "%.3e", "%.4e",  "%.5e",
                           "%.6e", "%.7e", "%.8e", "%.9e", "%.10e", "%+012.4e"};
  for (double v : values) {
    for (const char* f : formats) {
      const std::string ours = Ours(f, v);
      if (ours != Theirs(f, v)) {
        // "%.17g" prints the double exactly enough to rebuild it. Returning at the first mismatch
        // keeps one bad rounding from producing thousands of failures.
        ADD_FAILURE() << f << " of " << Theirs("%.17g", v) << ": " << ours << " vs "
                      << Theirs(f, v);
        return;
      }
    }
  }
}

TEST(OutputFormatTest, IntegersAndFlagsAgreeOverManyCombinations) {
  // 9 flag sets, 4 widths and 4 precisions give 144 formats for each conversion.
  const char* flags[] = {"", "-", "+", " ", "0", "-+", "+0", " 0", "- "};
  const char* widths[] = {"", "1", "5", "12"};
  const char* precisions[] = {"", ".0", ".3", ".8"};
  const long long values[] = {0, 1, -1, 42, -42, 99999, INT_MAX, INT_MIN};
  for (const char* f : flags) {
    for (const char* w : widths) {
      for (const char* p : precisions) {
        const std::string d = std::string("%") + f + w + p + "d";
        const std::string e = std::string("%") + f + w + p + "e";
        // Only the '-' flag is carried over to %s; the other flags have no defined effect there.
        // Precisions .3 and .8 cut the 15-letter word.
        const std::string s = std::string("|%") + (f[0] == '-' ? "-" : "") + w + p + "s|";
        for (long long v : values) {
          EXPECT_SAME(d.c_str(), static_cast<int>(v));
          // Dividing by 7 gives digits that do not end, except for 0.
          EXPECT_SAME(e.c_str(), static_cast<double>(v) / 7.0);
        }
        EXPECT_SAME(s.c_str(), "complementarity");
      }
    }
  }
}

TEST(OutputFormatTest, WhatItDoesNotMakeIsLeftToTheCLibrary) {
  const char* null_text = nullptr;
  // Each case here is a form the library does not make: '*' widths, hex, uppercase E, h or L
  // modifiers, positional arguments, infinity or NaN, a null string, or a lone trailing '%'.
  EXPECT_EQ(Ours("%*d", 5, 3), "<left>");
  EXPECT_EQ(Ours("%.*f", 2, 1.0), "<left>");
  EXPECT_EQ(Ours("%#x", 255), "<left>");
  EXPECT_EQ(Ours("%x", 255), "<left>");
  EXPECT_EQ(Ours("%E", 1.0), "<left>");
  EXPECT_EQ(Ours("%hd", 3), "<left>");
  EXPECT_EQ(Ours("%Lf", 1.0L), "<left>");
  EXPECT_EQ(Ours("%1$d", 3), "<left>");
  EXPECT_EQ(Ours("%e", std::numeric_limits<double>::infinity()), "<left>");
  EXPECT_EQ(Ours("%f", -std::numeric_limits<double>::quiet_NaN()), "<left>");
  EXPECT_EQ(Ours("%s", null_text), "<left>");
  EXPECT_EQ(Ours("trailing %"), "<left>");
  // A text that does not fit the buffer.
  EXPECT_EQ(Ours("%1000d%100d", 1, 2), "<left>");
  EXPECT_EQ(Ours("%.900f", 1e300), "<left>");
  // By contrast, "%f" of 1e300 needs about 308 characters, which fit, so it is made here and must
  // match.
  EXPECT_SAME("%f", 1e300);
}

// OutputFormat_Print keeps snprintf's contract, a text cut to the buffer
// included.
TEST(OutputFormatTest, PrintCutsAndCountsAsSnprintf) {
  // "x[   42]" is 8 characters. Size 8 therefore cuts its last character, size 9 just fits it with
  // the terminator, and sizes 1 and 4 cut more.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{4}, std::size_t{8}, std::size_t{9}, std::size_t{64}}) {
    char ours[64];
    char theirs[64];
    const int n = OutputFormat_Print(ours, size, "%c[%5d]", 'x', 42);
    const int m = std::snprintf(theirs, size, "%c[%5d]", 'x', 42);
    EXPECT_EQ(n, m) << size;
    EXPECT_STREQ(ours, theirs) << size;
    // "%x" is left to the C library, so this checks the count and cutting on that path too.
    EXPECT_EQ(OutputFormat_Print(ours, size, "%x|%e", 255u, 0.5),
              std::snprintf(theirs, size, "%x|%e", 255u, 0.5));
    EXPECT_STREQ(ours, theirs) << size;
  }
}

// Output_Printf makes the same text whichever way a format goes.
TEST(OutputFormatTest, PrintfHandsTheSameTextEitherWay) {
  std::string seen;
  // The callback adds each text it receives to the string given as its context.
  Output_Interface record = {
      &seen, [](void* c, int, const char* text) { *static_cast<std::string*>(c) += text; },
      nullptr};
  Output_SetInterface(&record);
  // "%x", "%*d" and infinity are left to the C library while "%5.4e" is made here, so one call
  // goes both ways. The expected text shows no difference between them.
  Output_Printf(OUTPUT_LOG, "%5.4e|%x|%*d|%e|", 1.5, 255, 4, 7,
                std::numeric_limits<double>::infinity());
  Output_Printf(OUTPUT_LOG, "%s", std::string(3000, 'a').c_str());
  // The check comes after the reset, so an interface pointing at the local string is not left
  // installed.
  Output_Reset();
  EXPECT_EQ(seen, "1.5000e+00|ff|   7|inf|" + std::string(3000, 'a'));
}

}  // namespace
