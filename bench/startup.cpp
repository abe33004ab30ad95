// W5: start-up, from process start to the window's first frame painted: the program's window, a
// bare Qt window, and a bare window showing one line of text (which needs the fonts too).

#include "families.h"

#include "lib/start/start.h"
#include "shell/Communal.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace bench {

namespace {
// Filters events for every object in the application, so the first Paint event of any widget in
// the window counts. The print and quit are queued with a zero timer, so they run only after that
// paint has been handled.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // The event is passed on, not swallowed, so painting proceeds as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

// Starts Runs + 1 children and drops the first as a warm-up. The time is taken when the child's
// "shown" line becomes readable, not at its exit. Each child is waited for before the next one
// starts.
Spread timeStartup(const QString& kind, const QString& folder) {
    Spread times;
    for (int i = 0; i < Runs + 1; ++i) {
        QProcess child;
        QElapsedTimer t;
        t.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--startup-child"), kind, folder});
        child.waitForReadyRead(30000);
        const double elapsed = ms(t.nsecsElapsed());
        child.waitForFinished(30000);
        if (i > 0)
            times.values.push_back(elapsed);
    }
    return times;
}
} // namespace

// Expects argv[2] to be the kind and argv[3] the folder, as timeStartup passes them. "app" builds
// the program's own window. Any other kind builds a bare widget of the form's client size, and
// "label" also adds a label showing the form's length caption.
int startupChild(int argc, char** argv) {
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    start::beforeApplication(start::Display::Offscreen);
    QApplication app(argc, argv);
    QWidget* window = nullptr;
    if (kind == QLatin1String("app")) {
        start::afterWindowApplication();
        Communal::SetProgramFolder(folder);
        window = new TForm1;
    } else {
        window = new QWidget;
        window->resize(TForm1::ClientWidth, TForm1::ClientHeight);
        if (kind == QLatin1String("label"))
            (new QLabel(TForm1::LengthCaption(), window))->move(10, 10);
    }
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint); // the first widget of the window to paint
    window->show();
    const int rc = app.exec();
    delete window;
    return rc;
}

Startup measureStartup(const QString& folder) {
    return {timeStartup(QStringLiteral("app"), folder), timeStartup(QStringLiteral("bare"), folder),
            timeStartup(QStringLiteral("label"), folder)};
}

void printStartup(QTextStream& out, const Startup& s) {
    out << "W5 start-up to the first frame: program " << format(s.program) << ", bare Qt window "
        << format(s.bare) << " (ratio " << format(s.program.median() / s.bare.median(), 2)
        << "), bare window with a label " << format(s.label) << " (ratio "
        << format(s.program.median() / s.label.median(), 2) << ", target 1.3)\n";
}

} // namespace bench
