/* The file classes that the module binds, each under the identifier of the
   library's string table. Preprocessor only, so that the resource compiler
   reads the same list as the C++ code.
   X(identifier, name, text) */
#ifndef ZMI_MODULE_STRINGS_H
#define ZMI_MODULE_STRINGS_H

#define ZMI_MODULE_STRINGS(X)               \
    X(65236, SCod2FileClass, "COD2MapFile") \
    X(65237, SCod2Extension, "IWD")         \
    X(65238, SCodFileClass, "CODMapFile")   \
    X(65239, SCodExtension, "PK3")

/* The library's emblem, the icon of the file classes it creates. */
#define ZMI_MODULE_ICON 101

#if defined(__cplusplus) && !defined(RC_INVOKED)
namespace zmi::module::strings {
#define ZMI_MODULE_STRING_ID(id, name, text) inline constexpr unsigned name##Id = id;
ZMI_MODULE_STRINGS(ZMI_MODULE_STRING_ID)
#undef ZMI_MODULE_STRING_ID
}  // namespace zmi::module::strings
#endif

#endif
