// The game types a map description can name, in the order the page shows them.
#pragma once

#include "mapinfo/map_info.h"
#include "mapinfo/strings.h"

#include <array>
#include <string>
#include <string_view>

namespace zmi {

struct GameType {
    std::string_view code;  // looked for in the "gametype" value
    bool TMapInfoRecord::*flag;
    std::string_view caption;  // as the page labels it
    bool cod2;                 // Call of Duty 2 archives have it too
};

inline constexpr std::array<GameType, 7> kGameTypes{{
    {strings::SCodeDM, &TMapInfoRecord::DM, "Deathmatch", true},
    {strings::SCodeTDM, &TMapInfoRecord::TDM, "Team Deathmatch", true},
    {strings::SCodeCTF, &TMapInfoRecord::CTF, "Capture The Flag", true},
    {strings::SCodeSD, &TMapInfoRecord::SD, "Search And Destroy", true},
    {strings::SCodeHQ, &TMapInfoRecord::HQ, "Headquarters", true},
    {strings::SCodeBEL, &TMapInfoRecord::BEL, "Behind Enemy Lines", false},
    {strings::SCodeRE, &TMapInfoRecord::RE, "Retrieval", false},
}};

// The captions of the game types the map supports that archives of its kind
// have, in that order, joined by ", "; empty where it supports none.
inline std::string SupportedCaptions(const TMapInfoRecord& map, bool cod2) {
    std::string captions;
    for (const GameType& type : kGameTypes) {
        if ((cod2 && !type.cod2) || !(map.*type.flag)) continue;
        if (!captions.empty()) captions += ", ";
        captions += type.caption;
    }
    return captions;
}

}  // namespace zmi
