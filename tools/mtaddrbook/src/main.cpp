// mtaddrbook [-p PROFILE]: the address book in a window.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "addressbookwindow.h"
#include "uirenderer/qtrenderer.h"

// Exits with 2 when there is no display, with the failure's own status when the address book can't
// be opened, and otherwise with the event loop's result.
int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Checked before QApplication is built, because Qt aborts the process when it finds no usable
    // platform. A variable set to nothing counts as unset; QT_QPA_PLATFORM alone is enough, for
    // instance for offscreen.
    if (!(display && *display) && !(wayland && *wayland) && !(platform && *platform)) {
        std::fputs("mtaddrbook: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mtaddrbook"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Marrowby Tessaline address book."));
    parser.addHelpOption();
    QCommandLineOption profile({QStringLiteral("p"), QStringLiteral("profile")},
                               QStringLiteral("The MAPI profile (default: the only one)."),
                               QStringLiteral("PROFILE"));
    parser.addOption(profile);
    // Ends the process itself after --help or on an unknown option.
    parser.process(application);
    mapi::RegisterQtRenderer();

    auto book = std::make_unique<mtab::AddressBook>();
    if (mtab::Result failure = book->Open(parser.value(profile).toStdString())) {
        std::fprintf(stderr, "mtaddrbook: %s\n", mtab::FailureText(*failure).c_str());
        return failure->nExit;
    }
    // Declared after the application, so it is destroyed before it, as widgets must be.
    mtaddrbook::AddressBookWindow window(std::move(book));
    window.show();
    return application.exec();
}
