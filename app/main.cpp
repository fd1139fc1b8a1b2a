#include "app/app.h"

wxIMPLEMENT_APP_NO_MAIN(R11UzerApp);

int main(int argc, char** argv) {
    const int status = wxEntry(argc, argv);
    return HelpWasRequested() ? 0 : status;
}
