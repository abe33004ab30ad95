// First conversions: each workload converted first in fresh processes, pressed at once after it
// is set or once the window is ready, then a text of new glyphs set into that warm window; each
// beside libjpeg alone on the same picture in the same process.

#include "families.h"

#include "lib/start/start.h"
#include "shell/Communal.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// The child's line per conversion: "first|paste whole layout paint compress write ready
// encoder" (scripts/bench-a11y.sh reads it too).
constexpr double Stages::*Fields[] = {&Stages::whole,    &Stages::layout, &Stages::paint,
                                      &Stages::compress, &Stages::write,  &Stages::ready,
                                      &Stages::encoder};

Stages medianStages(const std::vector<Stages>& runs) {
    Stages m;
    for (double Stages::*field : Fields) {
        std::vector<double> v;
        for (const Stages& st : runs)
            v.push_back(st.*field);
        m.*field = median(v);
    }
    return m;
}

// Median stages of fresh processes: of the first conversion and of the one after paste.
std::pair<Stages, std::vector<Stages>> measureFirst(int number, bool idle, const QString& folder,
                                                    int w3Lines) {
    std::vector<Stages> first, paste;
    for (int i = 0; i < FreshRuns; ++i) {
        const QByteArray printed =
            runSelf({QStringLiteral("--first-child"), QString::number(number),
                     idle ? QStringLiteral("idle") : QStringLiteral("at-once"), folder},
                    {QStringLiteral("ZORNA_BENCH_W3_LINES=%1").arg(w3Lines)});
        for (const QByteArray& line : printed.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 1 + int(std::size(Fields)))
                continue;
            Stages st;
            for (size_t k = 0; k < std::size(Fields); ++k)
                st.*Fields[k] = f[int(k) + 1].toDouble();
            (f[0] == "first" ? first : paste).push_back(st);
        }
    }
    return {medianStages(first), paste};
}

} // namespace

int firstChild(int argc, char** argv) {
    const int number = std::atoi(argv[2]);
    const bool idle = qstrcmp(argv[3], "idle") == 0;
    start::WindowProcess app(argc, argv, start::Display::Offscreen);
    Communal::SetProgramFolder(QString::fromLocal8Bit(argv[4]));
    answerBoxes();
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    // W3's line count comes from the parent, which measured it, so this process draws nothing
    // before its first conversion.
    const Workload w = workload(number, qEnvironmentVariableIntValue("ZORNA_BENCH_W3_LINES"));
    auto convert = [&](const char* what, const QString& text) {
        Stages st = convertProfiled(form, text, idle);
        st.encoder = median(encoderAlone(form, 3));
        std::printf("%s", what);
        for (double Stages::*field : Fields)
            std::printf(" %f", st.*field);
        std::printf("\n");
    };
    convert("first", w.text);
    if (!w.newGlyphs.isEmpty())
        convert("paste", w.newGlyphs);
    std::fflush(stdout);
    return 0;
}

std::vector<FirstRow> measureFirstConversions(const QString& folder, int w3Lines) {
    std::vector<FirstRow> rows;
    for (int number = 1; number <= WindowWorkloads; ++number) {
        FirstRow row;
        row.name = workload(number, w3Lines).name;
        const auto [atOnce, pasteAtOnce] = measureFirst(number, false, folder, w3Lines);
        const auto [afterIdle, pasteAfterIdle] = measureFirst(number, true, folder, w3Lines);
        row.atOnce = atOnce;
        row.afterIdle = afterIdle;
        row.hasPaste = !pasteAtOnce.empty() && !pasteAfterIdle.empty();
        if (row.hasPaste) {
            row.pasteAtOnce = medianStages(pasteAtOnce);
            row.pasteAfterIdle = medianStages(pasteAfterIdle);
        }
        rows.push_back(row);
    }
    return rows;
}

void printFirstConversions(QTextStream& out, const std::vector<FirstRow>& rows) {
    out << "First conversion in a fresh process (median of " << FreshRuns
        << " processes), and first after paste (text of new glyphs set into that warm window),\n"
        << "pressed at once, or after the window's idle time (ready: how long it took); the "
           "encoder alone on the same picture in the same process, and the ratio (target: 3.0 "
           "at once, 1.5 once ready):\n";
    Table table({{QStringLiteral("workload"), 27},
                 {QStringLiteral("conversion"), 22},
                 {QStringLiteral("whole"), 9},
                 {QStringLiteral("layout"), 9},
                 {QStringLiteral("paint"), 9},
                 {QStringLiteral("compress"), 9},
                 {QStringLiteral("write"), 9},
                 {QStringLiteral("ready"), 9, 0},
                 {QStringLiteral("encoder"), 9},
                 {QStringLiteral("ratio"), 9, 2}});
    for (const FirstRow& r : rows) {
        auto add = [&](const char* what, const Stages& st) {
            table.add({r.name, QString::fromLatin1(what), st.whole, st.layout, st.paint,
                       st.compress, st.write, st.ready, st.encoder, st.whole / st.encoder});
        };
        add("first, at once", r.atOnce);
        add("first, after idle", r.afterIdle);
        if (r.hasPaste) {
            add("after paste, at once", r.pasteAtOnce);
            add("after paste, idle", r.pasteAfterIdle);
        }
    }
    table.print(out);
}

} // namespace bench
