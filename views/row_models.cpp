#include "ui/main_window.h"

void MainWindow::AttachRowModels() {
    // Makes the models that read the window's rows for the four virtual lists.
}
