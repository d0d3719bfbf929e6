// The Windows C runtime's rand and srand, in place of glibc's for this whole test program.
//
// strata.exe draws its world from the runtime it runs on, and Windows'
// generator is not glibc's. A definition in the executable wins over the C
// library's for every caller in it, the game library's world generation
// included, so a world built here for a seed is the one strata.exe makes for it.
#include <cstdint>
#include <cstdlib>

namespace {

std::uint32_t state = 1;  // as before any srand: the sequence of seed 1

}  // namespace

extern "C" void srand(unsigned seed) noexcept { state = seed; }

extern "C" int rand() noexcept {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}
