// The map reader's texts for C++ code, from the one list the string table is made of.
#pragma once

#include "mapinfo/string_table.h"

#include <string_view>

namespace zmi::strings {

#define ZMI_DEFINE_STRING(id, name, text)         \
    inline constexpr std::string_view name{text}; \
    inline constexpr unsigned name##Id = id;
ZMI_MAPINFO_STRINGS(ZMI_DEFINE_STRING)
#undef ZMI_DEFINE_STRING

}  // namespace zmi::strings
