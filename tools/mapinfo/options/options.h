// What the command line asks of mapinfo, parsed as GNU tools parse theirs.
#pragma once

#include "text/encoding.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zmi::report {

struct Options {
    bool json = false;
    bool csv = false;
    bool recursive = false;
    bool conflicts = false;
    bool checking = false;
    bool checksums = false;
    bool force = false;
    std::optional<std::string> rotation;  // the game type's code, in lower case
    unsigned jobs = 0;                    // 0: one per core
    std::optional<std::string> levelshots;
    std::optional<text::Codepage> codepage;
    std::vector<std::string> paths;  // in the order given
};

// What is asked instead of a run: --help or --version.
enum class Request { Help, Version };

// A usage error: the one line of what is wrong.
struct UsageError {
    std::string problem;
};

// The arguments after the program's name (UTF-8 on Windows): long options
// with their value as the next argument or after "=", short ones bundled
// ("-rj 2") or with the value attached ("-j2"), options and paths in any
// order, and "--" before paths that begin with "-".
std::variant<Options, Request, UsageError> ParseOptions(const std::vector<std::string>& args);

}  // namespace zmi::report
