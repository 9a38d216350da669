/* The file classes that the module binds, listed as win/com/com_strings.h
   lists its messages. The file class names and extensions are not
   translated: the registry and other programs know them as they are.
   X(identifier, name, text) */
#ifndef ZMI_MODULE_STRINGS_H
#define ZMI_MODULE_STRINGS_H

#include "win/com/com_strings.h"

#define ZMI_MODULE_STRINGS(X)               \
    X(65236, SCod2FileClass, "COD2MapFile") \
    X(65237, SCod2Extension, "IWD")         \
    X(65238, SCodFileClass, "CODMapFile")   \
    X(65239, SCodExtension, "PK3")

/* The library's emblem, the icon of the file classes it creates. */
#define ZMI_MODULE_ICON 101

#if defined(__cplusplus) && !defined(RC_INVOKED)
namespace zmi::module::strings {
ZMI_MODULE_STRINGS(ZMI_STRING_ID)
}  // namespace zmi::module::strings
#endif

#endif
