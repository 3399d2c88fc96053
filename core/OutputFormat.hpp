// The formatting of the library's texts. Its logs and reports are made of
// a few conversions (%d, %5.4e, %s ...) that the C library's printf
// formats slowly: it parses every conversion anew, prints floating-point
// numbers by multiple-precision arithmetic, and in a host that has
// registered conversions of its own (Octave does) takes its slowest path
// for every call. Formatting a small solve's log that way cost more than
// the solve.
//
// OutputFormat_Text formats those conversions itself, to the very bytes
// printf writes: %d %i %u (with the length modifiers l, ll and z), %e %f %g
// (and %lf ...) of finite values, %s, %c and %%, with the flags "-", "+",
// " " and "0", a width and a precision given as digits. Anything else (a
// "*" width or precision, the flags "#" and "'", other conversions or
// length modifiers, an infinite or NaN value, a null string, a text that
// does not fit) it leaves to vsnprintf by returning -1.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <vector>

// Formats format with args (read from a copy: args stays as it is) into out
// (size bytes, size >= 1) and returns the length of the text, which ends
// with '\0'; or returns -1, out's content undefined, when the text is to be
// made by vsnprintf.
int OutputFormat_Text(char* out, int size, const char* format, va_list args);

// The whole text of format with args (args stays as it is): in buffer (size
// bytes) when it fits, otherwise in *large, sized to it. Returns the text,
// or nullptr when the C library cannot make it either.
const char* OutputFormat_Whole(char* buffer, int size, std::vector<char>* large, const char* format,
                               va_list args);

// snprintf's contract (the text cut to fit size bytes with its '\0', the
// length of the whole text returned), made by OutputFormat_Text when it can.
int OutputFormat_Print(char* out, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
