/*
 * Passes the tests' requests on to the GUI layer's hooks. ExpectSheet just registers a handler, so
 * it must precede the call that opens the sheet, and pTabs must outlive that sheet.
 */
#include "modaldriver.h"

#include <QTabBar>

#include "ui/testing.h"

namespace mtaddrbooktest {

void UseStrictModals() {
    ui::testing::SetStrict(true);
}

void ExpectSheet(QStringList* pTabs, const std::string& screenshotPath) {
    ui::testing::ExpectModal([pTabs, screenshotPath](ui::testing::Modal& modal) {
        if (auto* tabs = modal.Widget()->findChild<QTabBar*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                *pTabs << tabs->tabText(i);
            }
        }
        modal.SaveScreenshot(screenshotPath);
        modal.Close();
    });
}

}  // namespace mtaddrbooktest
