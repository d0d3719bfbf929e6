// Code page 437's upper half checked against the C library's own converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

#include "platform/cp437.h"

namespace {

// glibc's own code page 437 converter: an independent source for 128..255.
char32_t iconvCp437(std::uint8_t byte) {
    iconv_t converter = iconv_open("UTF-32LE", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return 0;
    }
    char in = static_cast<char>(byte);
    char* inPointer = &in;
    std::size_t inLeft = 1;
    unsigned char out[4] = {};
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(CodePage437, TheUpperHalfMatchesTheSystemsConverter) {
    if (iconvCp437(0x80) == 0) {
        GTEST_SKIP() << "this C library has no CP437 converter";
    }
    for (int glyph = 128; glyph < 256; ++glyph) {
        EXPECT_EQ(platform::glyphToUnicode(static_cast<std::uint8_t>(glyph)), iconvCp437(static_cast<std::uint8_t>(glyph)))
            << "glyph " << glyph;
    }
}

}  // namespace
