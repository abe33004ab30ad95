// W4: one keystroke at the end of a 100,000-byte text, and typing a key every 50 ms just after
// pasting 100,000 bytes into a fresh window.

#include "families.h"

#include "lib/start/start.h"
#include "lib/textarea/memo.h"
#include "shell/Communal.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace bench {

namespace {
// This thread's processor time: what it spent working, whatever else the machine runs.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

// The key press as the text area takes it, and the length indicator's handler alone.
Keystroke measureKeystroke(TForm1& form, const QString& text) {
    form.Memo1->SetText(text);
    form.Memo1->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    Keystroke keystroke;
    for (int i = 0; i < 201; ++i) {
        const double k = typeKey(form.Memo1);
        QElapsedTimer t;
        t.start();
        form.Memo1Change();
        const double h = ms(t.nsecsElapsed());
        if (i > 0) {
            keystroke.key.values.push_back(k);
            keystroke.handler.values.push_back(h);
        }
    }
    return keystroke;
}

// Setting a whole text, as a paste does (the emoji formats are found then).
Spread measurePaste(TForm1& form, const QString& text) {
    Spread times;
    for (int i = 0; i < Runs + 1; ++i) {
        form.Memo1->SetText(QString());
        QElapsedTimer t;
        t.start();
        form.Memo1->SetText(text);
        if (i > 0)
            times.values.push_back(ms(t.nsecsElapsed()));
    }
    return times;
}

// 100,000 bytes pasted into the empty text area, then a key every 50 ms for 2 s. Each
// keystroke's own time, and the longest the event loop went without turning: a 1 ms timer's
// longest gap less its interval, in wall time and in this thread's processor time (which the
// machine's other load does not stretch).
int typingChild(int argc, char** argv) {
    start::WindowProcess app(argc, argv, start::Display::Offscreen);
    QTemporaryDir folder;
    Communal::SetProgramFolder(folder.path());
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    form.Memo1->setFocus();
    form.Memo1->insertPlainText(workload(2, 0).text);

    std::vector<double> keys;
    double longest = 0, longestCpu = 0;
    QElapsedTimer since;
    since.start();
    double cpuSince = threadCpuMs();
    QTimer monitor;
    monitor.setTimerType(Qt::PreciseTimer);
    QObject::connect(&monitor, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        longest = std::max(longest, ms(since.nsecsElapsed()) - 1.0);
        longestCpu = std::max(longestCpu, cpu - cpuSince);
        since.restart();
        cpuSince = cpu;
    });
    QTimer typist;
    typist.setTimerType(Qt::PreciseTimer);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        keys.push_back(typeKey(form.Memo1));
        if (keys.size() == 40)
            QCoreApplication::quit();
    });
    monitor.start(1);
    typist.start(50);
    app.exec();
    std::printf("typing %f %f %f\n", median(keys), longest, longestCpu);
    std::fflush(stdout);
    return 0;
}

Typing measureTyping() {
    Typing typing;
    for (int i = 0; i < FreshRuns; ++i) {
        const QList<QByteArray> f =
            runSelf({QStringLiteral("--typing-child")}).trimmed().split(' ');
        if (f.size() == 4) {
            typing.key.push_back(f[1].toDouble());
            typing.stall.push_back(f[2].toDouble());
            typing.stallCpu.push_back(f[3].toDouble());
        }
    }
    return typing;
}

void printKeystroke(QTextStream& out, const Keystroke& keystroke) {
    out << "W4 one keystroke in 100,000 B: key press " << format(keystroke.key, 3)
        << ", length handler " << format(keystroke.handler, 3) << "\n";
}

void printTyping(QTextStream& out, const Typing& typing) {
    out << "W4 typing just after pasting 100,000 B (fresh process, " << FreshRuns
        << " runs, a key every 50 ms): ";
    if (typing.key.empty())
        out << "failed\n";
    else
        out << "keystroke median " << format(median(typing.key), 3) << " ms, longest stall "
            << format(Spread{typing.stall}) << " ms (processor time "
            << format(Spread{typing.stallCpu}) << " ms; target 16 ms, one frame)\n";
}

} // namespace bench
