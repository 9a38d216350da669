/* The messages of our COM server layer, each under the identifier of the
   library's string table. Preprocessor only, so that the resource compiler
   reads the same list as the C++ code.
   X(identifier, name, text) */
#ifndef ZMI_COM_STRINGS_H
#define ZMI_COM_STRINGS_H

#define ZMI_COM_STRINGS(X)                                                         \
    X(65233, SFileClassNotSpecified, "File class is not specified for component ") \
    X(65234, SRegistrationFailed, "Registration failed")                           \
    X(65427, SDaxError, "DAX Error")                                               \
    X(65454, SErrorCreatingRegistryEntry, "Error creating system registry entry")

#if defined(__cplusplus) && !defined(RC_INVOKED)
/* A list's entry as the C++ code names it: nameId, its identifier. The
   module's list (module/module_strings.h) is named the same way. */
#define ZMI_STRING_ID(id, name, text) inline constexpr unsigned name##Id = id;

namespace zmi::win::com::strings {
ZMI_COM_STRINGS(ZMI_STRING_ID)
}  // namespace zmi::win::com::strings
#endif

#endif
