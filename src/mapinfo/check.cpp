/*
 * Finds a Problem from its printed name by that name's place in the table.
 */
#include "mapinfo/check.h"

namespace zmi::check {

std::optional<Problem> ProblemNamed(std::string_view name) {
    for (std::size_t k = 0; k < kProblemNames.size(); ++k)
        if (kProblemNames[k] == name) return static_cast<Problem>(k);
    return std::nullopt;
}

}  // namespace zmi::check
