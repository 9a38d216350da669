/*
 * Turns one map archive into a Description of UTF-8 texts and scaled pictures. Describe is the way
 * in: it runs Described, which opens the archive's table, words its contents through the catalogue
 * and leaves the pictures to AddLevelShots at the end. What throws on the way ends in Failed,
 * which gives an unread description with a message instead. The maps keep the order of the table,
 * so one index means the same map in both.
 */
#include "describe/description.h"

#include "mapinfo/game_types.h"
#include "mapinfo/map_info.h"
#include "mapinfo/thumbnail.h"

#include <exception>
#include <new>

namespace zmi::describe {
namespace {

// The level shot of every map, each at most once, all within one budget of
// pictures, as the thumbnail's: an archive of many large damaged pictures
// costs the file manager no more than a few of them.
void AddLevelShots(const TMapInfo& table, picture::Size box, std::vector<Map>& maps) {
    if (box.width < 1 || box.height < 1) return;
    const picture::Size size = thumbnail::FitFourByThree(
        {std::min(box.width, thumbnail::kLargest), std::min(box.height, thumbnail::kLargest)});
    // It stands outside the loop so that the maps share it: once it is spent, those still to come
    // keep an empty levelShot.
    TPictureBudget budget;
    for (std::size_t i = 0; i < maps.size() && !budget.spent; ++i) {
        const TLevelShotCheck stored = table.CheckLevelShot(static_cast<int>(i), budget);
        if (!stored.Shot) continue;
        if (auto image = picture::DecodeFor(stored.Shot->Format, stored.Shot->View(), size))
            maps[i].levelShot = picture::Scale(*image, size.width, size.height);
    }
}

Description Described(const Request& request, const lang::Catalogue& texts) {
    const text::Codepage codepage = request.codepage.value_or(text::Codepage::Default());
    const TMapInfo table(request.path);
    Description d;
    // Reached only once the table has been built: an exception from its constructor goes to
    // Describe, and the result of Failed keeps read false.
    d.read = true;
    d.isCod2 = table.IsCod2;
    d.kind = texts.Get(table.IsCod2 ? lang::Text::SKindCod2 : lang::Text::SKindCod1);
    d.count = texts.Count(table.Count);
    d.countLine = d.count;
    if (const auto unread = table.UnreadDescriptions().size(); unread > 0)
        d.countLine += texts.Unread(static_cast<long long>(unread));
    d.captions = CaptionsIn(texts);
    for (int i = 0; i < table.Count; ++i) {
        const TMapInfoRecord& record = table.Maps[static_cast<std::size_t>(i)];
        Map map;
        map.displayName = codepage.Utf8(record.LongName);
        map.inGameName = codepage.Utf8(record.MapName);
        map.name = map.displayName.empty() ? map.inGameName : map.displayName;
        for (const GameType& type : kGameTypes) {
            // Left out rather than added as unsupported, since a front end shows as many rows as
            // types holds.
            if (table.IsCod2 && !type.cod2) continue;
            map.types.push_back(
                {std::string(texts.Get(lang::TextWithId(type.captionId))), record.*type.flag});
        }
        d.maps.push_back(std::move(map));
    }
    AddLevelShots(table, request.shotBox, d.maps);
    return d;
}

// An archive that could not be described. Out of memory even for its
// message, it is one that says nothing, never an exception.
Description Failed(std::string_view message, const lang::Catalogue& texts) noexcept {
    Description failed;
    try {
        failed.message = message;
        failed.captions = CaptionsIn(texts);
    } catch (...) {
        // Clearing a string allocates nothing, so this way out cannot run out of memory in its
        // turn.
        failed.message.clear();
    }
    return failed;
}

}  // namespace

Captions CaptionsIn(const lang::Catalogue& texts) {
    return {
        .title = std::string(texts.Get(lang::Text::SPageTitle)),
        .mapName = std::string(texts.Get(lang::Text::SLabelMapName)),
        .inGameName = std::string(texts.Get(lang::Text::SLabelInGameName)),
        .gameTypes = std::string(texts.Get(lang::Text::SLabelGameTypes)),
        .copy = std::string(texts.Get(lang::Text::SButtonCopy)),
    };
}

Description Describe(const Request& request, const lang::Catalogue& texts) noexcept {
    try {
        return Described(request, texts);
    } catch (const std::bad_alloc&) {
        // Must come before std::exception, its base class, which would otherwise catch it and show
        // the library's what() in place of the catalogue's words.
        return Failed(texts.Get(lang::Text::SUnknownError), texts);
    } catch (const std::exception& e) {
        // The text of what() lives only as long as the exception; Failed copies it into the
        // message before this handler ends.
        return Failed(e.what(), texts);
    } catch (...) {
        return Failed(texts.Get(lang::Text::SUnknownError), texts);
    }
}

}  // namespace zmi::describe
