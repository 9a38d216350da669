// A component of a module: it has a name, by which the module and the class
// factories find it.
#pragma once

#include <string>
#include <string_view>

namespace zmi::module {

class Component {
public:
    explicit Component(std::string_view name) : Name(name) {}
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const std::string Name;
};

}  // namespace zmi::module
