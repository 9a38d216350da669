// What mapinfo needs of the system beyond the portable core: its arguments,
// folders, archives opened by name, the files it writes, and its terminal. Paths are bytes here:
// the system's own on POSIX; UTF-8 on Windows, so that any name survives the
// trip from the command line to the open.
#pragma once

#include "mapinfo/map_info.h"
#include "zip/source.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::platform {

// The program's arguments after its name.
std::vector<std::string> Arguments(int argc, char** argv);

bool IsFolder(const std::string& path);

// The path of the file `name` in `folder`, in the system's own separators: on
// Windows backslashes throughout, so that what is printed is one path of one
// kind.
std::string FileIn(const std::string& folder, std::string_view name);

// The files of the folder whose extension is .pk3 or .iwd in any case (with
// `recursive`, those of its sub-folders too, but never through a link to a
// folder), in byte order of their paths. Each folder that cannot be read is
// told to `onError` with the system's reason, and the rest is listed.
std::vector<std::string> ArchivesIn(
    const std::string& folder, bool recursive,
    const std::function<void(const std::string& path, const std::string& reason)>& onError);

// Which file a path reaches, whatever way it names it: its device and inode
// on POSIX, its volume's serial number and file index on Windows. None where
// the system cannot tell.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// How the table opens the archive: nothing where the path opens as it is.
zip::SourceOpener OpenerFor(const std::string& path);

// The path as the tool prints it: as it was given, in UTF-8 on Windows (a
// path's bytes that are no UTF-8 are escaped where it is printed).
std::string Shown(const std::string& path);

// A text the system gave in its own encoding (the reason of a failure) in
// UTF-8: on Windows from the ANSI code page.
std::string SystemText(const std::string& text);

bool ErrorIsTerminal();

// Why standard input, or a path, cannot be read as an archive when it is a
// pipe, a terminal or a device: the reader seeks to the end first.
inline constexpr const char* kNotSeekable =
    "not a file that can be read at any position, as an archive must be";

// Standard input as an archive ("-"): a path that opens the very file, and
// the file's own name, which tells its kind; or, when standard input is no
// regular file, the reason, and no path.
struct InputFile {
    std::string path;
    std::string name;
    std::string reason;
};
InputFile StandardInput();

enum class Standard { Output, Error };

// Writes the bytes (UTF-8) to standard output or error, all of them; false,
// with the system's reason, when it cannot (a full disk, a closed pipe). On
// Windows a console is written in UTF-16, so that it shows every character; a
// pipe or file gets the UTF-8.
bool WriteStandard(Standard stream, std::string_view bytes, std::string& reason);

inline bool WriteOut(std::string_view bytes, std::string& reason) {
    return WriteStandard(Standard::Output, bytes, reason);
}
// Standard error, where a failure has nowhere to be told.
inline void WriteErr(std::string_view bytes) {
    std::string ignored;
    WriteStandard(Standard::Error, bytes, ignored);
}

// Makes the folder and those above it that are missing; false, with the
// system's reason, when it cannot.
bool MakeFolders(const std::string& path, std::string& reason);

// How WriteFile puts its bytes under a path.
enum class Placing {
    // Into the file the path names, which stays that file: a caller that made
    // it and holds it open (a thumbnail service) reads them through its own
    // descriptor. Made, 0644 less the umask, where it is missing.
    Into,
    // The same into a file this call makes; one that is there is left alone.
    IntoNew,
    // Into a new file in the same folder, which then takes the path's place in
    // one step: a reader sees the old file whole or the new one, never a part.
    // A file replaced keeps its permissions.
    Replace,
};

enum class Written { Yes, Exists, No };

// Writes the bytes to the file at the path as `placing` says; never through a
// link, nor into a FIFO, device, socket or folder, which are refused and left
// as they are. Answers Exists only for IntoNew, when a file of that name is
// already there; No, with the reason, on any failure; then the file written
// into is left empty (Into) or, where this call made it, removed; a file
// Replace would have replaced is left whole.
Written WriteFile(const std::string& path, std::string_view bytes, Placing placing,
                  std::string& reason);

// The name of a file that Replace writes before it takes the path's place: in
// the path's folder (the first `folder` bytes of it), so that the rename never
// crosses a file system; hidden, and another on each call.
std::string NameBeside(const std::string& path, std::size_t folder);

// Opens exactly the named file for reading, if it is a regular file: on POSIX
// never through a symbolic link, nor waiting on a pipe planted under its name.
class ExistingFile {
public:
    explicit ExistingFile(const std::string& path);
    ~ExistingFile();
    ExistingFile(const ExistingFile&) = delete;
    ExistingFile& operator=(const ExistingFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }
    // As many bytes as one read gives into the buffer: 0 at the end, -1 on
    // failure (an interrupted read tried again).
    long ReadSome(std::span<char> buffer);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Whether the path is a regular file, reached without a link on POSIX, that
// holds exactly these bytes.
bool HoldsExactly(const std::string& path, std::string_view bytes);

}  // namespace zmi::platform
