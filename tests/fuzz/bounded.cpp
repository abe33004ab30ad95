#include "bounded.h"

#include "lib/glyphs/prerender.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGui/private/qfont_p.h>
#include <chrono>
#include <cstdio>

namespace fuzzing {

// Random characters bring glyphs of every face into Qt's font engines, which keep them as long as
// the engine lives. The font cache lets unused engines go only from a timer of the event loop,
// which a fuzz target never runs; the program's own loop does.
static constexpr int InputsBetweenClears = 500;

// libFuzzer's exec/s is the average since the start; a slowdown shows in the count of each minute.
// An input that runs across a minute's end puts its time into the minute it ends in.
static void countMinutes() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    static Clock::time_point since = start;
    static long minute = 1;
    static long inputs = 0;
    const Clock::time_point now = Clock::now();
    if (now - start >= std::chrono::minutes(minute)) {
        const long ended =
            long(std::chrono::duration_cast<std::chrono::minutes>(now - start).count());
        const double seconds = std::chrono::duration<double>(now - since).count();
        std::fprintf(stderr, "#minute %ld: %ld inputs in %.0f s, %.1f a second\n", ended, inputs,
                     seconds, double(inputs) / seconds);
        minute = ended + 1;
        since = now;
        inputs = 0;
    }
    ++inputs;
}

void betweenInputs(const std::function<void()>& letGo) {
    countMinutes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    static int inputs = 0;
    if (++inputs % InputsBetweenClears != 0)
        return;
    if (letGo) {
        letGo();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    prerender::release();
    // Fonts in use keep their engines; the rest go now.
    QFontCache::instance()->clear();
}

} // namespace fuzzing
