/* The texts of the map reader and of the page that shows its results, each
   under the identifier of the library's string table. Preprocessor only, so
   that the resource compiler reads the same list as the C++ code.
   X(identifier, name, text) */
#ifndef ZMI_STRING_TABLE_H
#define ZMI_STRING_TABLE_H

#define ZMI_MAPINFO_STRINGS(X)                                                               \
    X(65140, SExtensionPk3, ".pk3")                                                          \
    X(65141, SExtensionArena, ".arena")                                                      \
    X(65142, SKeyMap, "map")                                                                 \
    X(65143, SKeyLongName, "longname")                                                       \
    X(65144, SKeyGameType, "gametype")                                                       \
    X(65145, SCodeDM, "dm")                                                                  \
    X(65146, SCodeTDM, "tdm")                                                                \
    X(65147, SCodeCTF, "ctf")                                                                \
    X(65148, SCodeSD, "sd")                                                                  \
    X(65149, SCodeHQ, "hq")                                                                  \
    X(65150, SCodeBEL, "bel")                                                                \
    X(65151, SCodeRE, "re")                                                                  \
    X(65152, SWarnDescriptionTooLarge, "Map description skipped: it holds more than 16 MiB") \
    X(65153, SWarnBudgetSpent, "Further map descriptions skipped: over 130 reads or 64 MiB") \
    X(65161, SKindCod1, "Call of Duty / United Offensive Archive")                           \
    X(65162, SKindCod2, "Call of Duty 2 Archive")                                            \
    X(65163, SContainsMaps, "Contains %d map%s")

#endif
