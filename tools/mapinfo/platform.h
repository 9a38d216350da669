// What mapinfo needs of the system beyond the portable core: its arguments,
// folders, archives opened by name, the files it writes, and its terminal. Paths are bytes here:
// the system's own on POSIX; UTF-8 on Windows, so that any name survives the
// trip from the command line to the open.
#pragma once

#include "mapinfo/map_info.h"
#include "text/ascii.h"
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

// Whether a folder's file is one that ArchivesIn lists: .pk3 or .iwd in any case.
inline bool IsArchiveName(std::string_view name) {
    const std::string ext = text::LowerAscii(Extension(name));
    return ext == ".pk3" || ext == ".iwd";
}

// The program's arguments after its name.
std::vector<std::string> Arguments(int argc, char** argv);

bool IsFolder(const std::string& path);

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

// Writes the bytes (UTF-8) to standard output, all of them; false, with the
// system's reason, when it cannot (a full disk, a closed pipe). On Windows a
// console is written in UTF-16, so that it shows every character; a pipe or
// file gets the UTF-8.
bool WriteOut(std::string_view bytes, std::string& reason);
// The same to standard error, where a failure has nowhere to be told.
void WriteErr(std::string_view bytes);

// Makes the folder and those above it that are missing; false, with the
// system's reason, when it cannot.
bool MakeFolders(const std::string& path, std::string& reason);

// Opens exactly the named file for writing: created anew, or with `replace`
// truncated; on POSIX never through a symbolic link planted where it should be.
class OutputFile {
public:
    OutputFile(const std::string& path, bool replace);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Write(std::string_view bytes);
    // A file is written only once its close succeeds: a full disk may say so only then.
    bool Close();
    bool ok() const { return fd_ >= 0; }
    // Whether the open failed because the file is there (and not `replace`).
    bool exists() const { return exists_; }
    // Why the open, a write or the close failed.
    const std::string& error() const { return error_; }

private:
    // Each system's own: as many of the bytes as one write takes (-1 with errno
    // set on failure, an interrupted write tried again), and the close.
    static long WriteSome(int fd, std::string_view bytes);
    static int CloseDescriptor(int fd);

    int fd_ = -1;
    bool exists_ = false;
    std::string error_;
};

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

// Removes the file; false where it cannot.
bool RemoveFile(const std::string& path);

}  // namespace zmi::platform
