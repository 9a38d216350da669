// Preloaded into Thunar by its test: the opening of one file (ZMI_HOLD_PATH)
// on any thread but the main one waits until the file ZMI_HOLD_GO exists, as
// on a slow disk, and ZMI_HOLD_HELD is made when it starts to wait. So the
// test can close the dialog while the archive is still being read.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

OpenFunction Next(const char* name) {
    return reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
}

void Hold(const char* path) {
    const char* held = std::getenv("ZMI_HOLD_PATH");
    const char* mark = std::getenv("ZMI_HOLD_HELD");
    const char* go = std::getenv("ZMI_HOLD_GO");
    if (!held || !mark || !go || !path || std::strcmp(path, held) != 0) return;
    if (gettid() == getpid()) return;  // never the main loop
    if (const int fd = Next("open")(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) close(fd);
    while (access(go, F_OK) != 0) usleep(20000);
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Hold(path);
    return Next("open")(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    Hold(path);
    return Next("open64")(path, flags, mode);
}

}  // extern "C"
