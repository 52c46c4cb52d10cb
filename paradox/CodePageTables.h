#pragma once

// Byte-to-Unicode tables for the single-byte code pages Paradox tables use;
// generated once, kept as data so that decoding is a table look-up.

namespace paradox::detail {

extern const char16_t kCp437ToUnicode[256];
extern const char16_t kCp850ToUnicode[256];
extern const char16_t kCp852ToUnicode[256];
extern const char16_t kCp866ToUnicode[256];
extern const char16_t kCp1250ToUnicode[256];
extern const char16_t kCp1251ToUnicode[256];
extern const char16_t kCp1252ToUnicode[256];

} // namespace paradox::detail
