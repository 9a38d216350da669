#include "mapinfo/game_files.h"

#include "mapinfo/level_shots.h"
#include "text/ascii.h"
#include "zip/format.h"

#include <array>
#include <span>

namespace zmi::game_files {
namespace {

struct Place {
    std::string_view prefix;
    std::string_view suffix;
};

Place MapFilePlace(Game game) {
    switch (game) {
        case Game::kCod2: return {"maps/mp/", ".d3dbsp"};
        case Game::kQuake3: return {"maps/", ".bsp"};
        case Game::kCod: break;
    }
    return {"maps/mp/", ".bsp"};
}

// The NAME of prefix + NAME + suffix, a file right in the prefix's folder.
std::optional<std::string_view> NameIn(std::string_view name, Place place) {
    if (name.size() <= place.prefix.size() + place.suffix.size() ||
        !name.starts_with(place.prefix) || !name.ends_with(place.suffix))
        return std::nullopt;
    const std::string_view stem =
        name.substr(place.prefix.size(), name.size() - place.prefix.size() - place.suffix.size());
    if (stem.find('/') != std::string_view::npos) return std::nullopt;
    return stem;
}

// Where the pictures each game shows, and Call of Duty 2's level files, lie.
constexpr std::array<Place, 3> kCodPictures = {{
    {"levelshots/", ".jpg"},
    {"levelshots/", ".tga"},
    {"levelshots/", ".dds"},
}};
constexpr std::array<Place, 2> kQuake3Pictures = {{
    {"levelshots/", ".tga"},
    {"levelshots/", ".jpg"},
}};
constexpr std::array<Place, 2> kCod2Pictures = {{
    {"maps/mp/", ".csv"},
    {"images/", ".iwi"},
}};

std::span<const Place> PicturePlaces(Game game) {
    switch (game) {
        case Game::kCod2: return kCod2Pictures;
        case Game::kQuake3: return kQuake3Pictures;
        case Game::kCod: break;
    }
    return kCodPictures;
}

}  // namespace

std::string EngineName(std::string_view storedName) {
    std::string name = text::LowerAscii(storedName);
    for (char& c : name)
        if (c == '\\' || c == ':') c = '/';
    return name;
}

std::string MapFileName(Game game, std::string_view map) {
    const Place place = MapFilePlace(game);
    return std::string(place.prefix) + EngineName(map) + std::string(place.suffix);
}

std::optional<std::string> MapOfFile(Game game, std::string_view storedName) {
    const std::string name = EngineName(storedName);
    const auto stem = NameIn(name, MapFilePlace(game));
    if (!stem) return std::nullopt;
    return std::string(*stem);
}

void Directory::Add(std::string_view storedName) {
    std::string name = EngineName(storedName);
    if (const auto map = NameIn(name, MapFilePlace(game_))) {
        mapFiles_.try_emplace(std::string(*map), storedName);
        return;
    }
    for (const Place& place : PicturePlaces(game_))
        if (NameIn(name, place)) {
            others_.try_emplace(std::move(name), storedName);
            return;
        }
}

const std::string* Directory::MapFile(std::string_view map) const {
    const auto found = mapFiles_.find(EngineName(map));
    return found == mapFiles_.end() ? nullptr : &found->second;
}

const std::string* Directory::Named(const std::string& engineName) const {
    const auto found = others_.find(engineName);
    return found == others_.end() ? nullptr : &found->second;
}

const std::string* Directory::LevelFile(std::string_view map) const {
    if (game_ != Game::kCod2) return nullptr;
    return Named(level_shots::LevelFileName(EngineName(map)));
}

std::optional<std::string> PictureOf(
    Game game, std::string_view map, const std::function<bool(const std::string&)>& carried,
    const std::function<std::optional<std::string>(const std::string& levelFile)>& briefing) {
    if (map.empty()) return std::nullopt;
    const auto First = [&](std::initializer_list<std::string> names) -> std::optional<std::string> {
        for (const std::string& n : names)
            if (carried(n)) return n;
        return std::nullopt;
    };
    const auto shots = level_shots::LevelShotNames(map);
    switch (game) {
        case Game::kCod: return First({shots[0], shots[1], shots[2]});
        case Game::kQuake3: return First({shots[1], shots[0]});
        case Game::kCod2: break;
    }
    if (const auto material = briefing(level_shots::LevelFileName(map)))
        return First({EngineName(level_shots::LoadScreenName(*material))});
    return First({level_shots::LoadScreenName("loadscreen_" + std::string(map))});
}

std::optional<std::string> Directory::PictureOf(std::string_view map,
                                                const TextReader& readText) const {
    const auto found = game_files::PictureOf(
        game_, EngineName(map), [this](const std::string& n) { return Named(n) != nullptr; },
        [&](const std::string& levelFile) -> std::optional<std::string> {
            const std::string* stored = Named(levelFile);
            if (!stored || !readText) return std::nullopt;
            const auto text = readText(*stored);
            return text ? level_shots::BriefingMaterial(*text) : std::nullopt;
        });
    if (!found) return std::nullopt;
    return *Named(*found);
}

std::optional<Unreadable> UnreadableFromDirectory(const zip::ZipReader::Entry& e) {
    if (e.flags & (zip::format::kFlagEncrypted | zip::format::kFlagStrongEncryption))
        return Unreadable::kEncrypted;
    if (e.method != zip::format::kStored && e.method != zip::format::kDeflated)
        return Unreadable::kMethod;
    return std::nullopt;
}

std::optional<Unreadable> UnreadableByGame(zip::ZipReader& reader, const zip::ZipReader::Entry& e) {
    if (const auto why = UnreadableFromDirectory(e)) return why;
    const auto local = reader.ReadLocalHeader(e);
    if (!local) return Unreadable::kNoLocalHeader;
    if (local->method != e.method) return Unreadable::kLocalMethodDiffers;
    if (local->storedName != e.storedName) return Unreadable::kLocalNameDiffers;
    return std::nullopt;
}

check::Finding UnreadableFinding(const zip::ZipReader::Entry& e, Unreadable why, std::string map) {
    std::string message = "the game cannot read it: ";
    switch (why) {
        case Unreadable::kMethod:
            message += "its method is " + std::to_string(e.method) +
                       ", and the game reads only stored (0) and deflated (8) entries";
            break;
        case Unreadable::kEncrypted: message += "it is encrypted"; break;
        case Unreadable::kNoLocalHeader:
            message += "no local header stands where the directory says";
            break;
        case Unreadable::kLocalMethodDiffers:
            message += "its local header records another method than the directory";
            break;
        case Unreadable::kLocalNameDiffers:
            message += "its local header records another name than the directory";
            break;
    }
    return {e.storedName, std::move(map), check::Problem::kUnreadableByGame, std::move(message), 0};
}

}  // namespace zmi::game_files
