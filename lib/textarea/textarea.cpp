#include "lib/textarea/textarea.h"

#include "lib/fonts/fonts.h"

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

} // namespace textarea
