// The failures the archive reader and the map table raise. Each carries the
// message that users see; callers report them by class and message unchanged.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zmi {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The archive could not be opened: "Cannot open file "<absolute path>". <system text>"
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    EFOpenError(const std::string& message, std::string reason)
        : Exception(message), reason_(std::move(reason)) {}
    // The system's text alone, for a caller that names the file its own way
    // (the tool, as its argument gave it); empty where there is none.
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The end record was found but the central directory is not where it says.
class EBadZipFile : public Exception {
public:
    EBadZipFile() : Exception("Not a valid zip file!") {}
};

// An entry's data, or its local header, runs past the end of the file.
class EFatalUnzipError : public Exception {
public:
    EFatalUnzipError() : Exception("Premature end of file reached") {}
};

// Deflated data that zlib rejects.
class EZCompressionError : public Exception {
public:
    EZCompressionError() : Exception("error") {}
};

// A recorded uncompressed size that an in-memory stream cannot hold (2 GiB or more).
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

}  // namespace zmi
