/*
 * Provides the text area's starting font and readies a memo for off-screen layout; setUpOffscreen
 * fixes font, ratio and width and shows it hidden, so setOffscreenText's text is laid out there.
 */
#include "lib/textarea/textarea.h"

#include "lib/fonts/fonts.h"

#include <QTextDocument>

namespace textarea {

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

void setOffscreenText(TMemo& memo, const QString& text) {
    memo.document()->setPlainText(text);
}

} // namespace textarea
