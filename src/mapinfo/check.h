// What a check of a folder finds: the places where the game will read an
// archive differently from what the listing shows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zmi::check {

enum class Problem {
    kNoMapFile,             // a described map whose map file no archive carries
    kNoDescription,         // a map file that no description names
    kNoLevelShot,           // a described map with no picture the game would show
    kUnreadableByGame,      // an entry the engine cannot read, though this reader can
    kHidden,                // a file hidden by a later archive's copy
    kEngineReadsOtherwise,  // a description the game reads otherwise than the listing
};

// The problems' names as the tool prints them, in the order of Problem.
inline constexpr std::array<std::string_view, 6> kProblemNames = {
    "no-map-file",        "no-description", "no-levelshot",
    "unreadable-by-game", "hidden",         "engine-reads-otherwise",
};

constexpr std::string_view ProblemName(Problem problem) {
    return kProblemNames[static_cast<std::size_t>(problem)];
}
std::optional<Problem> ProblemNamed(std::string_view name);

// One finding within one archive; the caller pairs it with the archive's path.
struct Finding {
    std::string entry;  // the entry's name as stored
    std::string map;    // the map concerned (lower case), empty when none is
    Problem problem = Problem::kEngineReadsOtherwise;
    // What the game makes of it, for people; it begins "line N: " where a
    // line of the entry is concerned.
    std::string message;
    std::size_t line = 0;  // that line, counted from 1; 0 for none

    bool operator==(const Finding&) const = default;
};

}  // namespace zmi::check
