#include "lib/fonts/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

// The faces with the forms of the user's region for the characters Simplified and Traditional
// Chinese share (骨, 直, 角, 令 differ): Taiwan's, or Hong Kong's for Hong Kong and Macau.
std::vector<const char*> traditionalFaces() {
    switch (QLocale::system().territory()) {
    case QLocale::Taiwan:
        return {"Noto Sans CJK TC", "Source Han Sans TC", "Noto Serif CJK TC"};
    case QLocale::HongKong:
    case QLocale::Macau:
        return {"Noto Sans CJK HK", "Source Han Sans HK", "Noto Sans CJK TC"};
    default:
        return {};
    }
}

} // namespace

QStringList simplifiedChineseFaces() {
    static const QStringList faces = [] {
        QStringList installed;
        // One list of the families for all: each hasFamily would build it again and ask
        // fontconfig about the name, a tenth of the program's start-up for these eight.
        const QStringList families = QFontDatabase::families();
        // The list names a face in the desktop's language where the face has a name in it
        // (文泉驿微米黑 under a Chinese locale): only a name not in it is asked after.
        const bool localised = std::any_of(families.cbegin(), families.cend(), [](const QString& f) {
            return std::any_of(f.cbegin(), f.cend(), [](QChar c) { return c.unicode() >= 0x2E80; });
        });
        // WenQuanYi Micro Hei first, wherever the desktop's language, so a post gives the same
        // picture on an English desktop as on a Chinese one: it has the mainland's forms, covers
        // GB18030's Han characters, and is hinted TrueType, crisp at the text area's small sizes
        // and several times quicker to paint than the CFF faces. Noto Sans CJK SC after it for
        // what it lacks. Under a Traditional Chinese locale that region's faces come first.
        std::vector<const char*> wanted = traditionalFaces();
        for (const char* face :
             {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Microsoft YaHei",
              "SimSun", "Noto Serif CJK SC", "Source Han Serif SC", "WenQuanYi Zen Hei"})
            wanted.push_back(face);
        for (const char* face : wanted) {
            const QString name = QString::fromLatin1(face);
            if (families.contains(name, Qt::CaseInsensitive) ||
                (localised && QFontDatabase::hasFamily(name)))
                installed << name;
        }
        return installed;
    }();
    return faces;
}

QFont withChineseFallback(const QFont& font) {
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    const QString primary = families.first();
    if (!QFontDatabase::hasFamily(primary)) {
        const QString substitute = QFontInfo(QFont(primary)).family();
        if (!families.contains(substitute))
            families.insert(1, substitute);
    }
    for (const QString& face : simplifiedChineseFaces())
        if (!families.contains(face))
            families << face;
    QFont result = font;
    result.setFamilies(families);
    return result;
}

QFont drawnAt(const QFont& font, qreal ratio) {
    QFont result = font;
    // Hinting fits outlines to the grid of the font's own pixel size. At ratio 1 that grid is the
    // device's, and light hinting keeps horizontal strokes crisp; scaled, the glyphs are hinted at
    // the logical size and then stretched, strokes land between device pixels, so they are drawn
    // from their true outlines. Left to Qt, a scaled screen drops hinting and xcb reads X
    // resources, while the converter offscreen keeps fontconfig's choice.
    result.setHintingPreference(ratio == 1 ? QFont::PreferVerticalHinting : QFont::PreferNoHinting);
    // Greyscale edges only: xcb may report a subpixel order, offscreen never does.
    result.setStyleStrategy(
        QFont::StyleStrategy(result.styleStrategy() | QFont::NoSubpixelAntialias));
    return result;
}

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
