#include "lib/textarea/textarea.h"

#include "lib/textarea/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace textarea {
namespace {

// Debian's metric-compatible Tahoma (fonts-wine) lies outside fontconfig's folders, so it is
// added for this program alone. Without it, fontconfig's substitute draws, as before.
void addTahoma() {
    static const bool added = [] {
        bool any = false;
        for (const char* file :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QString::fromLatin1(file)))
                any |= QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0;
        return any;
    }();
    Q_UNUSED(added);
}

} // namespace

QFont tahoma(int pixels) {
    addTahoma();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

QFont defaultFont() {
    return withChineseFallback(tahoma(14));
}

} // namespace textarea
