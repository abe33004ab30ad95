#include "lib/application/application.h"
#include "lib/base/identity.h"
#include "lib/start/start.h"

namespace start {

void afterWindowApplication() {
    afterApplication();
    // Lets the desktop match the window to its installed entry and icon (Wayland needs it).
    QGuiApplication::setDesktopFileName(identity::desktopFileName());
    Application->Initialize();
    Application->SetTitle(identity::caption());
}

WindowProcess::WindowProcess(int& argc, char** argv, Display display)
    : before_(display), app_(argc, argv) {
    afterWindowApplication();
}

} // namespace start
