/*
 * Routes file choosing and message boxes to one process-wide renderer, falling back to the
 * terminal while none is set.
 */
#include <unistd.h>

#include <atomic>

#include "mapi/textrenderer.h"

#include "mapi/objectbase.h"

namespace mapi {
namespace {

std::atomic<IRenderer*> g_pRenderer{nullptr};

IRenderer* TerminalRenderer() {
    // Built on first use, which C++ makes thread-safe.
    static CTextRenderer renderer(STDIN_FILENO, STDOUT_FILENO);
    return &renderer;
}

}  // namespace

IRenderer* GetRenderer() {
    IRenderer* renderer = g_pRenderer.load();
    return renderer ? renderer : TerminalRenderer();
}

// Null brings the terminal back. The pointer is not owned, so the renderer must outlive its use
// here.
void SetRenderer(IRenderer* pRenderer) {
    g_pRenderer.store(pRenderer);
}

}  // namespace mapi

HRESULT HrChooseFile(const mapi::FileChooserRequest* pRequest, std::string* pPath) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!pRequest || !pPath) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return mapi::GetRenderer()->ChooseFile(*pRequest, pPath);
    });
}

int MTMessageBox(ULONG_PTR ulUIParam, LPCTSTR lpszText, LPCTSTR lpszTitle, ULONG ulStyle) {
    try {
        return mapi::GetRenderer()->ShowMessage(ulUIParam, lpszTitle ? lpszTitle : "",
                                                lpszText ? lpszText : "", ulStyle);
    } catch (...) {
        // An int result cannot carry an error code, so exceptions count as cancelling.
        return IDCANCEL;
    }
}
