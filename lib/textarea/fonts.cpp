#include "lib/textarea/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

QStringList simplifiedChineseFaces() {
    static const QStringList faces = [] {
        QStringList installed;
        // One list of the families for all: each hasFamily would build it again and ask
        // fontconfig about the name, a tenth of the program's start-up for these eight.
        const QStringList families = QFontDatabase::families();
        // WenQuanYi Micro Hei first: hinted TrueType, crisp at the text area's small sizes, as
        // tall as Latin lines, and several times quicker to paint than the CFF faces in Qt 6.4.
        for (const char* face :
             {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Microsoft YaHei",
              "SimSun", "Noto Serif CJK SC", "Source Han Serif SC", "WenQuanYi Zen Hei"}) {
            const QString name = QString::fromLatin1(face);
            if (families.contains(name, Qt::CaseInsensitive))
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
