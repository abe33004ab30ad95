// H1 to H3: what a script may hand over. H1: each hostile kind pasted into the window at its
// limit of 100,000 bytes and converted (or refused). H2: the converter on unbreakable lines, a
// line of emoji families and a book with pages, time and peak memory. H3: a soak of 1,000 mixed
// files in one converter process: its peak after 100 files and after 1,000, with few
// descriptors allowed.

#include "families.h"

#include "lib/storage/files.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "ui/Unit1.h"
#include "workloads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace bench {
namespace {

const QString Family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

struct Kind {
    QString name, text;
};

// Each kind at the window's 100,000 bytes in UTF-8 (line breaks count two, as CR LF).
std::vector<Kind> hostileKinds() {
    return {{QStringLiteral("unbreakable line"), QString(100000, u'a')},
            {QStringLiteral("combining marks"), u'e' + QString(49999, QChar(0x301))},
            {QStringLiteral("emoji families"), Family.repeated(4000)},
            {QStringLiteral("lines ended by CR"), QStringLiteral("a\r").repeated(33333)},
            {QStringLiteral("NUL characters"), QString(100000, QChar(0))}};
}

struct WindowRow {
    QString name;
    double paste = 0, stall = 0;
    Stages conversion;
};

// The text set as a paste sets it, then the event loop for 2 s: the longest it went without
// turning (a 1 ms timer's longest gap less its interval, the paste itself included).
WindowRow measureKind(TForm1& form, const Kind& kind) {
    WindowRow row;
    row.name = kind.name;
    form.Memo1->SetText(QString());
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    form.Memo1->SetText(kind.text);
    row.paste = ms(t.nsecsElapsed());
    row.stall = row.paste;
    QElapsedTimer since;
    since.start();
    QTimer monitor;
    monitor.setTimerType(Qt::PreciseTimer);
    QObject::connect(&monitor, &QTimer::timeout, [&] {
        row.stall = std::max(row.stall, ms(since.nsecsElapsed()) - 1.0);
        since.restart();
    });
    monitor.start(1);
    QElapsedTimer watching;
    watching.start();
    while (watching.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    monitor.stop();
    row.conversion = convertProfiled(form, kind.text, false);
    return row;
}

struct ConverterRow {
    QString name;
    ProcessRun run;
};

} // namespace

int hostileAlone(TForm1& form, const QString& folder, QTextStream& out) {
    std::vector<WindowRow> window;
    for (const Kind& kind : hostileKinds())
        window.push_back(measureKind(form, kind));
    Table table({{QStringLiteral("H1 window, 100,000 B"), 22},
                 {QStringLiteral("paste"), 9},
                 {QStringLiteral("longest stall"), 14},
                 {QStringLiteral("conversion"), 11},
                 {QStringLiteral("layout"), 9}});
    for (const WindowRow& r : window)
        table.add({r.name, r.paste, r.stall, r.conversion.whole, r.conversion.layout});
    table.print(out);
    out << "\n";
    out.flush();

    const QString convert = QStringLiteral(ZORNA_CONVERT);
    const QString pages = folder + QStringLiteral("/pages");
    QDir().mkpath(pages);
    const auto file = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder + QLatin1Char('/') + name;
        saveWholeFile(path, bytes);
        return path;
    };
    const QStringList paged{convert,
                            QStringLiteral("-q"),
                            QStringLiteral("-d"),
                            pages,
                            QStringLiteral("--page-height"),
                            QStringLiteral("20000")};
    std::vector<ConverterRow> rows;
    rows.push_back({QStringLiteral("unbreakable line, 250,000 characters"),
                    runProcess(paged + QStringList{file("a250k.txt", QByteArray(250000, 'a'))})});
    rows.push_back({QStringLiteral("unbreakable line, 1,000,000 characters"),
                    runProcess(paged + QStringList{file("a1m.txt", QByteArray(1000000, 'a'))})});
    // Hebrew letters, which join nothing: the line is cut where its letters meet.
    const QString hebrew = QStringLiteral("שלוםעולם");
    rows.push_back(
        {QStringLiteral("right to left, unbreakable, 250,000"),
         runProcess(paged +
                    QStringList{file("he250k.txt", codepage::encode(hebrew.repeated(31250)))})});
    rows.push_back(
        {QStringLiteral("right to left, unbreakable, 1,000,000"),
         runProcess(paged +
                    QStringList{file("he1m.txt", codepage::encode(hebrew.repeated(125000)))})});
    rows.push_back(
        {QStringLiteral("one line of 40,000 emoji families, 1 MB"),
         runProcess(paged +
                    QStringList{file("families.txt", codepage::encode(Family.repeated(40000)))})});
    const QByteArray book =
        codepage::encode(workloads::chineseProse(6300000, 40, 2000, 19)).left(6300000);
    rows.push_back({QStringLiteral("book, 6.3 MB, with pages"),
                    runProcess(paged + QStringList{file("book.txt", book)})});
    rows.push_back({QStringLiteral("50 MB of NUL bytes, refused"),
                    runProcess({convert, QStringLiteral("-q"),
                                file("nul.bin", QByteArray(50 * 1000 * 1000, '\0'))})});
    Table converter({{QStringLiteral("H2 zorna-convert"), 40},
                     {QStringLiteral("wall"), 9},
                     {QStringLiteral("CPU"), 9},
                     {QStringLiteral("peak MB"), 8},
                     {QStringLiteral("exit"), 5, 0}});
    for (const ConverterRow& r : rows)
        converter.add({r.name, r.run.ms, r.run.cpuMs, r.run.peakMb, double(r.run.exitCode)});
    converter.print(out);
    out << "The unbreakable line of 1,000,000 characters against 250,000: "
        << format(rows[1].run.ms / rows[0].run.ms, 2) << " x the time (target 5), right to left "
        << format(rows[3].run.ms / rows[2].run.ms, 2) << " x; the emoji families "
        << format(rows[4].run.ms / 1000, 1) << " s (target 5 s)\n\n";
    out.flush();

    // H3: 1,000 mixed files, some refused; 64 descriptors allowed, so that a descriptor kept
    // per file would stop the run long before its end.
    const QString soak = folder + QStringLiteral("/soak");
    const QString pictures = folder + QStringLiteral("/soak-pictures");
    QDir().mkpath(soak);
    QDir().mkpath(pictures);
    QStringList files;
    for (int i = 0; i < 1000; ++i) {
        QByteArray bytes;
        switch (i % 10) {
        case 7:
            bytes = QByteArray("line\r").repeated(400);
            break;
        case 8:
            bytes = codepage::encode(workloads::withEmoji(
                workloads::chineseProse(2000, 40, 200, 500 + unsigned(i)), 2000, 20));
            break;
        case 9:
            bytes = QByteArray(2000, '\0');
            break;
        default:
            bytes = codepage::encode(workloads::chineseProse(2000, 40, 200, 500 + unsigned(i)));
        }
        files << soak + QStringLiteral("/%1.txt").arg(i + 1, 4, 10, QLatin1Char('0'));
        saveWholeFile(files.back(), bytes);
    }
    const QStringList run{QStringLiteral("prlimit"), QStringLiteral("--nofile=64"), convert,
                          QStringLiteral("-q"),      QStringLiteral("-d"),          pictures};
    const ProcessRun hundred = runProcess(run + files.mid(0, 100));
    const ProcessRun thousand = runProcess(run + files);
    const qsizetype written = QDir(pictures).entryList(QDir::Files).size();
    out << "H3 soak, mixed files in one process (every 10th refused, 64 descriptors allowed): "
        << "100 files " << format(hundred.ms, 0) << " ms, peak " << format(hundred.peakMb)
        << " MB; 1,000 files " << format(thousand.ms, 0) << " ms, peak " << format(thousand.peakMb)
        << " MB; " << written << " pictures, exit " << thousand.exitCode << "\n";
    return 0;
}

} // namespace bench
