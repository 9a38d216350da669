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
    std::string_view caption;  // as the page labels it, in English
    unsigned captionId;        // the caption in the library's string table
    bool cod2;                 // Call of Duty 2 archives have it too
};

inline constexpr std::array<GameType, 7> kGameTypes{{
    {strings::SCodeDM, &TMapInfoRecord::DM, strings::SGameDM, strings::SGameDMId, true},
    {strings::SCodeTDM, &TMapInfoRecord::TDM, strings::SGameTDM, strings::SGameTDMId, true},
    {strings::SCodeCTF, &TMapInfoRecord::CTF, strings::SGameCTF, strings::SGameCTFId, true},
    {strings::SCodeSD, &TMapInfoRecord::SD, strings::SGameSD, strings::SGameSDId, true},
    {strings::SCodeHQ, &TMapInfoRecord::HQ, strings::SGameHQ, strings::SGameHQId, true},
    {strings::SCodeBEL, &TMapInfoRecord::BEL, strings::SGameBEL, strings::SGameBELId, false},
    {strings::SCodeRE, &TMapInfoRecord::RE, strings::SGameRE, strings::SGameREId, false},
}};

// Whether the map's game-type value names any of the seven codes.
inline bool NamesAnyCode(const TMapInfoRecord& map) {
    for (const GameType& type : kGameTypes)
        if (map.*type.flag) return true;
    return false;
}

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
