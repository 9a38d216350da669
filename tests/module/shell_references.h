// Tells apart the references that the shell holds on the library's handler
// objects from those the library holds on them itself. The shell's
// CoCreateInstance gets a factory of this program's, which hands out a
// stand-in forwarding to the library's object: the shell counts on the
// stand-in, the library (its pages) on the object.
#pragma once

#include <windows.h>

#include <string>

namespace zmi::test {

// Registers the stand-in factory for the class on the calling thread, in
// front of the library that the registry names for it. False when the
// library could not be loaded from there.
bool WatchShellReferences(const CLSID& clsid);

// What was seen once the shell is done: how many objects it was given, how
// many references it still holds on them, and how many the library still holds
// on its own objects. The shell's references, and the stand-in factory's on
// the library's factory, are dropped here, so that afterwards only what the
// library keeps stays alive.
struct ReferenceReport {
    int objects = 0;
    long heldByShell = 0;
    long heldByLibrary = 0;
};
ReferenceReport SettleShellReferences();

}  // namespace zmi::test
