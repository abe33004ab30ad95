// What the flushes to disk cost: the whole conversion with its flushes and with them skipped,
// in turns.

#include "families.h"

#include <QTextStream>
#include <dlfcn.h>

// This program's own fdatasync and fsync come before the C library's, and skip the flush while
// skipFlushes is set.
namespace {
bool skipFlushes = false;
int flushOrSkip(const char* name, int fd) {
    using Call = int (*)(int);
    return skipFlushes ? 0 : reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name))(fd);
}
} // namespace
extern "C" int fdatasync(int fd) {
    return flushOrSkip("fdatasync", fd);
}
extern "C" int fsync(int fd) {
    return flushOrSkip("fsync", fd);
}

namespace bench {

namespace {
constexpr int FlushRuns = 9; // each, after a warm-up
}

Flushes measureFlushes(TForm1& form, const QString& text) {
    Flushes f;
    for (int i = 0; i <= 2 * FlushRuns; ++i) {
        skipFlushes = i % 2 == 0;
        const Stages st = convertProfiled(form, text, true);
        if (i == 0) // the warm-up
            continue;
        (skipFlushes ? f.without : f.with).values.push_back(st.whole);
        if (!skipFlushes)
            f.flushes.values.push_back(st.flush);
    }
    skipFlushes = false;
    return f;
}

void printFlushes(QTextStream& out, const QString& folder, const Flushes& w1, const Flushes& w2) {
    auto figures = [](const Flushes& f) {
        return QStringLiteral("with %1, without %2, flushes %3, cost %4 %")
            .arg(format(f.with), format(f.without), format(f.flushes),
                 format(100 * (f.with.median() / f.without.median() - 1), 0));
    };
    out << "Flushes (the whole conversion in ms, " << FlushRuns << " runs each, in turns, in "
        << folder << "): W1 " << figures(w1) << "; W2 " << figures(w2) << "\n";
}

int flushesAlone(TForm1& form, const QString& folder, QTextStream& out) {
    const Flushes w1 = measureFlushes(form, workload(1, 0).text);
    printFlushes(out, folder, w1, measureFlushes(form, workload(2, 0).text));
    return 0;
}

} // namespace bench
