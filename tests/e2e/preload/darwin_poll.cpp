// Preloaded into a program under test: poll(2) treats terminals as macOS's does.
//
// Darwin's poll does not support devices: for a character device it returns
// at once, with POLLNVAL in revents, whatever the timeout. Other descriptors
// are polled as usual, so a program that waits for its terminal with poll
// sees exactly what it would see on a Mac.
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstddef>

namespace {

using PollFunction = int (*)(pollfd*, nfds_t, int);

bool isCharacterDevice(int descriptor) {
    struct stat status {};
    return descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode);
}

int darwinPoll(pollfd* descriptors, nfds_t count, int timeout) {
    int answered = 0;
    for (nfds_t i = 0; i < count; ++i) {
        descriptors[i].revents = 0;
        if (isCharacterDevice(descriptors[i].fd)) {
            descriptors[i].revents = POLLNVAL;
            ++answered;
        }
    }
    if (answered > 0) {
        return answered;
    }
    static const auto next = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "poll"));
    return next(descriptors, count, timeout);
}

}  // namespace

extern "C" {

int poll(pollfd* descriptors, nfds_t count, int timeout) { return darwinPoll(descriptors, count, timeout); }

// The fortified form a program built with _FORTIFY_SOURCE calls instead.
int __poll_chk(pollfd* descriptors, nfds_t count, int timeout, std::size_t) {
    return darwinPoll(descriptors, count, timeout);
}

}
