// getopt_long on both systems (glibc's, and MinGW-w64's own): its messages
// are switched off and ours printed, so that Linux and Windows say the same.
#include "options.h"

#include "report.h"
#include "scan.h"
#include "text/ascii.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace zmi::report {
namespace {

// The long options' codes, past every character a short option can be.
enum Code : int {
    kJson = 0x100,
    kCsv,
    kConflicts,
    kRotation,
    kCheck,
    kChecksums,
    kLevelshots,
    kForce,
    kCodepage,
    kHelp,
    kVersion,
};

const option kLong[] = {
    {"json", no_argument, nullptr, kJson},
    {"csv", no_argument, nullptr, kCsv},
    {"conflicts", no_argument, nullptr, kConflicts},
    {"rotation", required_argument, nullptr, kRotation},
    {"check", no_argument, nullptr, kCheck},
    {"checksums", no_argument, nullptr, kChecksums},
    {"levelshots", required_argument, nullptr, kLevelshots},
    {"force", no_argument, nullptr, kForce},
    {"codepage", required_argument, nullptr, kCodepage},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// "-" first: each path comes back in its place among the options, whatever
// POSIXLY_CORRECT says; ":" next: a missing value is told apart.
constexpr const char* kShort = "-:rhj:";

const option* LongOf(int code) {
    for (const option* o = kLong; o->name; ++o)
        if (o->val == code) return o;
    return nullptr;
}

std::string Named(int code) {
    if (const option* o = LongOf(code)) return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(code);
}

// -j and the long options that require one.
bool TakesValue(int code) {
    const option* o = LongOf(code);
    return code == 'j' || (o && o->has_arg == required_argument);
}

// What an option's value is, in its message when it is missing.
std::string_view ValueOf(int code) {
    switch (code) {
        case kRotation: return "a game type";
        case kLevelshots: return "a folder";
        default: return "a number";
    }
}

// Digits only, no sign or space that strtoul would pass over, up to `most`.
std::optional<unsigned long> Number(const std::string& n, unsigned long most) {
    if (n.empty() || n[0] < '0' || n[0] > '9') return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(n.c_str(), &end, 10);
    if (*end != '\0' || value > most) return std::nullopt;
    return value;
}

// What getopt_long found wrong. The systems return ':' or '?' differently for
// a value given to an option that takes none, so the message is chosen by
// whether the option takes a value.
UsageError Wrong(const std::vector<char*>& argv) {
    if (optopt != 0) {
        if (TakesValue(optopt)) return {Named(optopt) + " needs " + std::string(ValueOf(optopt))};
        if (LongOf(optopt)) return {Named(optopt) + " takes no value"};
        return {"unknown option " + Printable(std::string("-") + static_cast<char>(optopt))};
    }
    // A long option: unknown, or the start of several names.
    const std::string arg = argv[static_cast<std::size_t>(optind) - 1];
    const std::string name = arg.substr(2, arg.find('=') - 2);
    std::vector<std::string> matches;
    for (const option* o = kLong; o->name; ++o)
        if (!name.empty() && std::string_view(o->name).starts_with(name))
            matches.push_back(std::string("--") + o->name);
    if (matches.size() < 2) return {"unknown option " + Printable(arg)};
    std::string problem = "ambiguous option " + Printable(arg) + ": ";
    for (std::size_t k = 0; k < matches.size(); ++k)
        problem += (k == 0 ? "" : k + 1 == matches.size() ? " or " : ", ") + matches[k];
    return {problem};
}

// What goes with what.
std::optional<UsageError> Clash(const Options& o) {
    const bool exporting = o.levelshots.has_value();
    const bool rotation = o.rotation.has_value();
    if (o.paths.empty()) return UsageError{"no archive or folder given"};
    if ((o.force && !exporting) || (exporting && o.json))
        return UsageError{o.json ? "--json and --levelshots do not go together"
                                 : "--force goes with --levelshots"};
    if (o.csv && (o.json || exporting))
        return UsageError{"--csv goes with neither --json nor --levelshots"};
    if ((o.conflicts || rotation) && (o.json || o.csv || exporting))
        return UsageError{
            "--conflicts and --rotation replace the listing; no --json, --csv or "
            "--levelshots with them"};
    if (o.checking && (o.csv || o.conflicts || rotation || exporting))
        return UsageError{
            "--check goes with neither --csv, --conflicts, --rotation nor --levelshots"};
    if (o.checksums && (o.json || o.csv || exporting || o.conflicts || rotation || o.checking))
        return UsageError{
            "--checksums replaces the listing; no --json, --csv, --levelshots, --conflicts, "
            "--rotation or --check with it"};
    return std::nullopt;
}

}  // namespace

std::variant<Options, Request, UsageError> ParseOptions(const std::vector<std::string>& args) {
    std::vector<std::string> own{"mapinfo"};
    own.insert(own.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : own) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(own.size());
    opterr = 0;
    optind = 1;

    Options o;
    // An option that takes a value takes it once: a second one would silently
    // win over the first, which is how a script's mistake goes unnoticed.
    std::vector<int> valued;
    int c = 0;
    while ((c = getopt_long(argc, argv.data(), kShort, kLong, nullptr)) != -1) {
        if (TakesValue(c)) {
            if (std::find(valued.begin(), valued.end(), c) != valued.end())
                return UsageError{Named(c) + " given twice"};
            valued.push_back(c);
        }
        const std::string value = optarg ? optarg : "";
        switch (c) {
            case 1: o.paths.push_back(value); break;
            case kJson: o.json = true; break;
            case kCsv: o.csv = true; break;
            case 'r': o.recursive = true; break;
            case kConflicts: o.conflicts = true; break;
            case kCheck: o.checking = true; break;
            case kChecksums: o.checksums = true; break;
            case kForce: o.force = true; break;
            case 'h':
            case kHelp: return Request::Help;
            case kVersion: return Request::Version;
            case kRotation:
                // The codes as the server's configuration writes them, whatever case was typed.
                o.rotation = text::LowerAscii(value);
                if (!GameTypeFlag(*o.rotation))
                    return UsageError{"unknown game type " + Printable(value)};
                break;
            case 'j': {
                const auto n = Number(value, 1024);
                if (!n || *n < 1) return UsageError{"-j takes a number from 1 to 1024"};
                o.jobs = static_cast<unsigned>(*n);
                break;
            }
            case kCodepage:
                if (const auto n = Number(value, 65535))
                    o.codepage = text::Codepage::Numbered(static_cast<unsigned>(*n));
                if (!o.codepage)
                    return UsageError{"--codepage: no code page " + Printable(value) +
                                      " here (see --help)"};
                break;
            case kLevelshots: o.levelshots = value; break;
            default: return Wrong(argv);
        }
    }
    // After "--", every argument is a path.
    for (int i = optind; i < argc; ++i) o.paths.push_back(argv[static_cast<std::size_t>(i)]);
    if (auto clash = Clash(o)) return *std::move(clash);
    return o;
}

}  // namespace zmi::report
