#include "shell/shell_classes.h"

namespace zmi::shell {

HRESULT PreviewMaker::Make(const win::com::FactoryInfo&, IUnknown*, REFIID, void** object) {
    *object = nullptr;
    return E_NOTIMPL;
}

}  // namespace zmi::shell
