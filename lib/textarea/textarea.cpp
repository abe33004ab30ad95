#include "lib/textarea/textarea.h"

#include "lib/textarea/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace textarea {
namespace {

// The face's bytes with the OS/2 table's USE_TYPO_METRICS flag cleared: Windows lays Tahoma out
// by its ascent and descent (17-pixel lines at 14 pixels), while FreeType would follow the flag
// to the tighter typographic ones (14-pixel lines, glyphs touching across lines).
QByteArray withWindowsLineMetrics(QByteArray face) {
    if (face.size() < 12)
        return face;
    auto u16 = [&face](qsizetype at) {
        return quint16((quint8(face[at]) << 8) | quint8(face[at + 1]));
    };
    auto u32 = [&](qsizetype at) { return (quint32(u16(at)) << 16) | u16(at + 2); };
    const int tables = u16(4);
    for (int i = 0; i < tables && 12 + 16 * (i + 1) <= face.size(); ++i) {
        const qsizetype entry = 12 + 16 * i;
        if (face.mid(entry, 4) != "OS/2")
            continue;
        const qsizetype fsSelection = qsizetype(u32(entry + 8)) + 62;
        if (fsSelection + 2 <= face.size())
            face[fsSelection + 1] = char(quint8(face[fsSelection + 1]) & ~0x80);
        break;
    }
    return face;
}

// Debian's metric-compatible Tahoma (fonts-wine) lies outside fontconfig's folders, so it is
// added for this program alone. Without it, fontconfig's substitute draws, as before.
void addTahoma() {
    static const bool added = [] {
        bool any = false;
        for (const char* name :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
            QFile file(QString::fromLatin1(name));
            if (file.open(QIODevice::ReadOnly))
                any |= QFontDatabase::addApplicationFontFromData(
                           withWindowsLineMetrics(file.readAll())) >= 0;
        }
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

void setUpOffscreen(TMemo& memo, const QFont& font, int outerWidth, qreal ratio) {
    memo.setAttribute(Qt::WA_DontShowOnScreen);
    memo.setUndoRedoEnabled(false);
    memo.SetRatio(ratio);
    memo.setFont(font);
    memo.resize(outerWidth, OuterHeight);
    memo.show();
}

} // namespace textarea
