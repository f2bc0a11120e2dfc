// MTAdmin: the administrator program. It takes no arguments; the database
// aliases come from the engine configuration (MT_ENGINE_CONFIG).
#include "AdminApp.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
