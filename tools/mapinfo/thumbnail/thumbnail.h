// mapinfo --thumbnail SIZE ARCHIVE OUT.png: the thumbnail Explorer shows, as a
// PNG file, for the file managers of Linux desktops and their thumbnailer
// convention.
#pragma once

#include <span>
#include <string>

namespace zmi::report {

// The arguments after --thumbnail. Writes the thumbnail of the archive's first
// map's picture that decodes, at 4:3 within SIZE x SIZE, into the file OUT
// (made where missing), and answers 0; 1, with the reason on standard error,
// when the archive cannot be read or has no such picture, or OUT cannot be
// written or is no regular file. A write that fails leaves OUT empty, or
// removes it where this run made it. A usage error answers 2 with the problem
// in `problem`, for the caller to show.
int WriteThumbnail(std::span<const std::string> args, std::string& problem);

}  // namespace zmi::report
