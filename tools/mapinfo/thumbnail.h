// mapinfo --thumbnail SIZE ARCHIVE OUT.png: the thumbnail Explorer shows, as a
// PNG file, for the file managers of Linux desktops and their thumbnailer
// convention.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace zmi::report {

// The arguments after --thumbnail. Writes the thumbnail of the archive's first
// map's picture that decodes, at 4:3 within SIZE x SIZE, to OUT whole or not at
// all, and answers 0; 1, with the reason on standard error, when the archive
// cannot be read or has no such picture, or OUT cannot be written. A usage
// error answers 2 with the problem in `problem`, for the caller to show.
int WriteThumbnail(std::span<const std::string> args, std::string& problem);

}  // namespace zmi::report

namespace zmi::platform {

// Puts the file `from` in the place of `to`, replacing what is there, in one
// step, so that a reader sees the old file or the new one and nothing between;
// false, with the system's reason, when it cannot.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& reason);

// The length of the path's folder part, its last separator included: 0 for a
// plain file name.
std::size_t FolderPart(const std::string& path);

}  // namespace zmi::platform
