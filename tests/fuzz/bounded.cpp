#include "bounded.h"

#include "lib/glyphs/prerender.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGui/private/qfont_p.h>

namespace fuzzing {

// Random characters bring glyphs of every face into Qt's font engines, which keep them as long as
// the engine lives. The font cache lets unused engines go only from a timer of the event loop,
// which a fuzz target never runs; the program's own loop does.
static constexpr int InputsBetweenClears = 500;

void betweenInputs() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    static int inputs = 0;
    if (++inputs % InputsBetweenClears != 0)
        return;
    prerender::release();
    // Fonts in use keep their engines; the rest go now.
    QFontCache::instance()->clear();
}

} // namespace fuzzing
