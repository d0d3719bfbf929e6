// musl's rand and srand, the C library's inside the page, in place of glibc's
// for this whole program: a world built here for a second is the one the page
// makes in it.
#include <cstdint>
#include <cstdlib>

namespace {

std::uint64_t seed = 0;  // as before any srand: srand(1)

}  // namespace

extern "C" void srand(unsigned s) noexcept { seed = s - 1; }

extern "C" int rand() noexcept {
    seed = 6364136223846793005ULL * seed + 1;
    return static_cast<int>(seed >> 33);
}
