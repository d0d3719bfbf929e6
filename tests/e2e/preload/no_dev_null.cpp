// Preloaded into a program under test: /dev/null does not exist, as in a bare chroot.
//
// Every other path opens as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

// `name` is the call being stood in for; the mode is read only where the
// flags say one was passed.
int openUnlessDevNull(const char* name, const char* path, int flags, va_list arguments) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if (path != nullptr && std::strcmp(path, "/dev/null") == 0) {
        errno = ENOENT;
        return -1;
    }
    const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
    return next(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = openUnlessDevNull("open", path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = openUnlessDevNull("open64", path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

}  // extern "C"
