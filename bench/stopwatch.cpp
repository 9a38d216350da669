// stopwatch OUT COMMAND [ARG...]: runs COMMAND with this process's standard
// streams and writes its wall time in microseconds to OUT; the exit status
// is COMMAND's (128 + the signal when one ended it).
//
// bench/run puts it between /usr/bin/time and the program measured: time's own
// figure has only hundredths of a second, and timing from the shell would add
// time's start and its fork to every run, over a millisecond, which is more
// than some of the floors themselves. It uses only the C library and a vfork
// spawn, so that it holds less memory than any program it runs, and time's
// peak resident figure stays the program's.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

long long Microseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1'000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: stopwatch OUT COMMAND [ARG...]\n");
        return 2;
    }
    const long long start = Microseconds();
    pid_t child = 0;
    const int rc = posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ);
    if (rc != 0) {
        std::fprintf(stderr, "stopwatch: %s: %s\n", argv[2], std::strerror(rc));
        return 127;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "stopwatch: waitpid: %s\n", std::strerror(errno));
            return 1;
        }
    }
    const long long elapsed = Microseconds() - start;

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%lld\n", elapsed) < 0 || std::fclose(out) != 0) {
        std::fprintf(stderr, "stopwatch: cannot write %s\n", argv[1]);
        return 1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
