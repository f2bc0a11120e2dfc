// Built without the GUI layer: --gui is a usage error.
#include "commands.h"

namespace mtab {

bool StartGui(std::string* pReason) {
    *pReason = "this mtab was built without the graphical interface";
    return false;
}

}  // namespace mtab
