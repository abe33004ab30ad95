/*
 * Gives the program's version from a build macro, the window caption built on it, and the desktop
 * entry's name.
 */
#include "lib/base/identity.h"

namespace identity {

QString version() {
    return QStringLiteral(ZORNA_VERSION);
}

QString caption() {
    return QStringLiteral("Zorna Text to Image V") + version();
}

QString desktopFileName() {
    return QStringLiteral("example.zorna.TextToImage");
}

} // namespace identity
