/*
 * Ties the page's class name to the function that creates the page.
 */
#include "page/page_class.h"

#include "page/map_info_page.h"
#include "win/page_host.h"

namespace zmi::page {

void RegisterPageClasses() {
    win::RegisterPageClass("TSxShellPropSheetForm1", &TSxShellPropSheetForm1::Create);
}

}  // namespace zmi::page
