// The tool's one way of writing a file, on each system's own calls: into the
// file named (which stays that file), into a file it makes, or replacing one in
// a single step; never through a link, into a FIFO, device, socket or folder.
#include "platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace zmi::test {
namespace {

namespace fs = std::filesystem;
using platform::Placing;
using platform::Written;

constexpr Placing kWays[] = {Placing::Into, Placing::IntoNew, Placing::Replace};

const char* NameOf(Placing placing) {
    switch (placing) {
        case Placing::Into: return "into";
        case Placing::IntoNew: return "into a new file";
        case Placing::Replace: return "replacing";
    }
    return "?";
}

Written WriteFile(const fs::path& path, std::string_view bytes, Placing placing,
                  std::string& reason) {
    return platform::WriteFile(path.string(), bytes, placing, reason);
}

// The names in the folder: no file of a write's own may stay behind.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFile, MakesAFileThatIsMissing) {
    for (const Placing way : kWays) {
        SCOPED_TRACE(NameOf(way));
        const TempDir dir;
        std::string reason;
        ASSERT_EQ(WriteFile(dir.path() / "t.png", "picture", way, reason), Written::Yes) << reason;
        EXPECT_EQ(ReadFileBytes(dir.path() / "t.png"), "picture");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.png"});
#ifndef _WIN32
        // 0644 less the umask, whatever way it was made.
        const mode_t mask = ::umask(077);
        ::umask(mask);
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() / "t.png").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
#endif
    }
}

TEST(WriteFile, AFileThereIsWrittenIntoReplacedOrLeftAlone) {
    const struct {
        Placing way;
        Written written;
        const char* after;
        bool sameFile;
    } cases[] = {
        // The same file, as a caller that holds it open reads it; cut to the new length.
        {Placing::Into, Written::Yes, "new", true},
        {Placing::IntoNew, Written::Exists, "an older and longer one", true},
        {Placing::Replace, Written::Yes, "new", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NameOf(c.way));
        const TempDir dir;
        const std::string path = dir.Write("t.png", "an older and longer one");
        const auto before = platform::IdentityOf(path);
        ASSERT_TRUE(before);
        std::string reason;
        EXPECT_EQ(platform::WriteFile(path, "new", c.way, reason), c.written) << reason;
        EXPECT_EQ(ReadFileBytes(path), c.after);
        EXPECT_EQ(platform::IdentityOf(path) == before, c.sameFile);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.png"});
    }
}

TEST(WriteFile, AFolderIsRefusedAndLeftAsItWas) {
    for (const Placing way : kWays) {
        SCOPED_TRACE(NameOf(way));
        const TempDir dir;
        fs::create_directory(dir.path() / "t.png");
        std::string reason;
        EXPECT_EQ(WriteFile(dir.path() / "t.png", "picture", way, reason), Written::No);
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(fs::is_directory(dir.path() / "t.png"));
        EXPECT_TRUE(fs::is_empty(dir.path() / "t.png"));
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.png"});
    }
}

#ifdef _WIN32
TEST(WriteFile, ADeviceIsRefused) {
    // Windows opens NUL in any folder, whatever the extension.
    for (const Placing way : kWays) {
        SCOPED_TRACE(NameOf(way));
        std::string reason;
        EXPECT_EQ(platform::WriteFile("NUL", "picture", way, reason), Written::No);
        EXPECT_FALSE(reason.empty());
    }
}
#else
// What stands at the name, and a way to tell it has not changed.
struct Planted {
    const char* what;
    std::function<bool(const fs::path&)> make;
};

std::string Described(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                       std::to_string(st.st_rdev);
    if (S_ISLNK(st.st_mode)) text += " -> " + fs::read_symlink(path).string();
    return text;
}

TEST(WriteFile, WhatIsNoRegularFileIsRefusedAndLeftAsItWas) {
    const Planted planted[] = {
        {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"a socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             const bool bound =
                 ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         }},
        {"a link to a file",
         [](const fs::path& p) {
             fs::create_symlink(p.parent_path() / "target", p);
             return true;
         }},
        {"a link to nothing",
         [](const fs::path& p) {
             fs::create_symlink(p.parent_path() / "nothing", p);
             return true;
         }},
        // /dev/full's numbers, made in the test's own folder, only where this run may (as root).
        {"a device",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }},
    };
    for (const auto& [what, make] : planted) {
        for (const Placing way : kWays) {
            SCOPED_TRACE(std::string(what) + ", " + NameOf(way));
            const TempDir dir;
            dir.Write("target", "not a picture");
            const fs::path path = dir.path() / "t.png";
            if (!make(path)) {
                std::cout << "skipped: " << what << " cannot be made here\n";
                continue;
            }
            const std::string before = Described(path);
            std::string reason;
            EXPECT_EQ(WriteFile(path, "picture", way, reason), Written::No);
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(Described(path), before);
            EXPECT_EQ(ReadFileBytes(dir.path() / "target"), "not a picture");
            EXPECT_FALSE(fs::exists(dir.path() / "nothing"));
            EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"t.png", "target"}));
        }
    }
}

TEST(WriteFile, AReplacedFileKeepsItsMode) {
    for (const mode_t mode : {0600, 0640, 0444}) {
        const TempDir dir;
        const std::string path = dir.Write("t.png", "older");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        std::string reason;
        ASSERT_EQ(platform::WriteFile(path, "new", Placing::Replace, reason), Written::Yes)
            << reason;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
}

// No file may grow past 0 bytes while it lives: a write fails as on a full
// disk, once the file is open. The signal such a write sends is ignored, as
// the call then fails instead.
class NoRoomToWrite {
public:
    NoRoomToWrite() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit none = old_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~NoRoomToWrite() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }
    NoRoomToWrite(const NoRoomToWrite&) = delete;
    NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

private:
    rlimit old_{};
    sighandler_t oldSignal_;
};

TEST(WriteFile, AFailedWriteLeavesAnEmptyFileOrNoneOrTheOldOneWhole) {
    const struct {
        Placing way;
        bool there;
        const char* after;  // nullptr: no file
    } cases[] = {
        // The caller's file: emptied, for the caller to remove; one made here is removed.
        {Placing::Into, true, ""},          {Placing::Into, false, nullptr},
        {Placing::IntoNew, false, nullptr}, {Placing::Replace, true, "older"},
        {Placing::Replace, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.way)) + (c.there ? ", over a file" : ", a new file"));
        const TempDir dir;
        const fs::path path = dir.path() / "t.png";
        if (c.there) dir.Write("t.png", "older");
        std::string reason;
        Written written = Written::Yes;
        {
            // Nothing else is written meanwhile, not even a failing case's message.
            const NoRoomToWrite full;
            written = WriteFile(path, "picture", c.way, reason);
        }
        EXPECT_EQ(written, Written::No);
        EXPECT_EQ(reason, std::strerror(EFBIG));
        if (c.after) {
            EXPECT_EQ(ReadFileBytes(path), c.after);
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.png"});
        } else {
            EXPECT_TRUE(Names(dir.path()).empty());
        }
    }
}
#endif

}  // namespace
}  // namespace zmi::test
