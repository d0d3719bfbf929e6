// Preloaded into a program under test: every stop it sends itself or its job
// (SIGTSTP through kill or raise) leaves 400 ms late, as on a loaded machine.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace {

using KillFunction = int (*)(pid_t, int);
using RaiseFunction = int (*)(int);

void delayStop(int signal) {
    if (signal == SIGTSTP) {
        timespec left{0, 400L * 1000 * 1000};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
}

}  // namespace

extern "C" {

int kill(pid_t process, int signal) {
    delayStop(signal);
    static const auto next = reinterpret_cast<KillFunction>(dlsym(RTLD_NEXT, "kill"));
    return next(process, signal);
}

int raise(int signal) {
    delayStop(signal);
    static const auto next = reinterpret_cast<RaiseFunction>(dlsym(RTLD_NEXT, "raise"));
    return next(signal);
}

}
