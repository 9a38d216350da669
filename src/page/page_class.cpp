#include "page/page_class.h"

#include "page/map_info_page.h"
#include "win/com/server.h"

namespace zmi::page {

void RegisterPageClasses() {
    win::com::RegisterPageClass("TSxShellPropSheetForm1", &TSxShellPropSheetForm1::Create);
}

}  // namespace zmi::page
