/* The empty child dialog that carries a page in its tab: the resource scripts
   that hold it and the code that names it to the property sheet take its
   identifier from here. Plain preprocessor for the resource compiler. */
#ifndef ZMI_PAGE_DIALOG_H
#define ZMI_PAGE_DIALOG_H

#define ZMI_PAGE_DIALOG 106

#ifndef RC_INVOKED
namespace zmi::win {
inline constexpr int kPageDialog = ZMI_PAGE_DIALOG;
}  // namespace zmi::win
#endif

#endif
