/* The texts of the map reader and of the page that shows its results, each
   under the identifier of the library's string table. Preprocessor only, so
   that the resource compiler reads the same list as the C++ code.
   X(identifier, name, text) */
#ifndef ZMI_STRING_TABLE_H
#define ZMI_STRING_TABLE_H

/* Key words of the archives and their descriptions, and the core's count
   format, which the library's texts do not use: the same in every language. */
#define ZMI_MAPINFO_KEYS(X)             \
    X(65140, SExtensionPk3, ".pk3")     \
    X(65141, SExtensionArena, ".arena") \
    X(65142, SKeyMap, "map")            \
    X(65143, SKeyLongName, "longname")  \
    X(65144, SKeyGameType, "gametype")  \
    X(65154, SKeyType, "type")          \
    X(65145, SCodeDM, "dm")             \
    X(65146, SCodeTDM, "tdm")           \
    X(65147, SCodeCTF, "ctf")           \
    X(65148, SCodeSD, "sd")             \
    X(65149, SCodeHQ, "hq")             \
    X(65150, SCodeBEL, "bel")           \
    X(65151, SCodeRE, "re")             \
    X(65163, SContainsMaps, "Contains %d map%s")

/* What the user reads, in English here; every language of src/lang gives
   each of them. The core and the mapinfo tool use these English texts. */
#define ZMI_MAPINFO_TEXTS(X)                                                                 \
    X(65152, SWarnDescriptionTooLarge, "Map description skipped: it holds more than 16 MiB") \
    X(65153, SWarnBudgetSpent, "Further map descriptions skipped: over 130 reads or 64 MiB") \
    X(65161, SKindCod1, "Call of Duty / United Offensive Archive")                           \
    X(65162, SKindCod2, "Call of Duty 2 Archive")                                            \
    X(65165, SLabelMapName, "Map Name:")                                                     \
    X(65166, SLabelInGameName, "In-Game Name:")                                              \
    X(65167, SLabelGameTypes, "Supported Game Types:")                                       \
    X(65168, SButtonCopy, "&Copy")                                                           \
    X(65169, SBannerHint, "Click to visit the >Zarn< Ruvu.")                                 \
    X(65170, SGameDM, "Deathmatch")                                                          \
    X(65171, SGameTDM, "Team Deathmatch")                                                    \
    X(65172, SGameCTF, "Capture The Flag")                                                   \
    X(65173, SGameSD, "Search And Destroy")                                                  \
    X(65174, SGameHQ, "Headquarters")                                                        \
    X(65175, SGameBEL, "Behind Enemy Lines")                                                 \
    X(65176, SGameRE, "Retrieval")                                                           \
    X(65177, SPluralRule, "en")                                                              \
    X(65178, SCountOne, "Contains %d map")                                                   \
    X(65179, SCountFew, "Contains %d maps")                                                  \
    X(65180, SCountMany, "Contains %d maps")                                                 \
    X(65181, SCountOther, "Contains %d maps")                                                \
    X(65182, SMoreMaps, "and %d more")                                                       \
    X(65183, SPageTitle, "MapInfo")                                                          \
    X(65184, SUnknownError, "Unknown error")                                                 \
    X(65185, SColumnMapName, "Map Name")                                                     \
    X(65186, SColumnInGameName, "In-Game Name")                                              \
    X(65187, SColumnGameTypes, "Game Types")                                                 \
    X(65188, SUnreadOne, "; %d description could not be read")                               \
    X(65189, SUnreadFew, "; %d descriptions could not be read")                              \
    X(65190, SUnreadMany, "; %d descriptions could not be read")                             \
    X(65191, SUnreadOther, "; %d descriptions could not be read")

#define ZMI_MAPINFO_STRINGS(X) ZMI_MAPINFO_KEYS(X) ZMI_MAPINFO_TEXTS(X)

/* The page's settings, for the resource compiler only. */
#define ZMI_PAGE_SETTINGS(X) X(65164, SSiteAddress, "https://zarn.example.org/mapinfo")

#endif
