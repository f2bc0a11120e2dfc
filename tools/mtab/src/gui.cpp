// --gui: the Qt renderer. Qt aborts the process when no display can be
// reached, so the display is checked first.
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "commands.h"
#include "uirenderer/qtrenderer.h"

namespace mtab {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool StartGui(std::string* pReason) {
    // QT_QPA_PLATFORM names a platform that needs no display server
    // (offscreen, vnc, ...) or one the user chose on purpose.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        *pReason = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    static int argc = 1;
    static char name[] = "mtab";
    static char* argv[] = {name, nullptr};
    // The application lives until the process ends; the renderer needs it
    // for every sheet.
    static std::unique_ptr<QApplication> application;
    if (!application) {
        application = std::make_unique<QApplication>(argc, argv);
    }
    mapi::RegisterQtRenderer();
    return true;
}

}  // namespace mtab
