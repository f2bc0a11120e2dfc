// Drives the renderer's modal sheets through the GUI layer's test hooks.
// The GUI layer's headers and the MAPI headers cannot meet in one file
// (both define the platform's MB_/ID constants), so this interface
// includes neither.
#pragma once

#include <QStringList>
#include <string>

namespace mtaddrbooktest {

// Strict modals: a window no handler expects is closed and recorded.
void UseStrictModals();

// The next modal window: its tab titles go to *pTabs, a screenshot to
// screenshotPath, then it is closed as Escape would.
void ExpectSheet(QStringList* pTabs, const std::string& screenshotPath);

}  // namespace mtaddrbooktest
