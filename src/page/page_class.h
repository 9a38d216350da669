// The page's entry in the host's list of page classes, made when the library starts.
#pragma once

namespace zmi::page {

void RegisterPageClasses();

}  // namespace zmi::page
