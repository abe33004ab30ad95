// C1 to C3: the command-line converter as scripts run it, whole processes, each against a
// reference run in the same way on the same input.

#include "families.h"
#include "measure.h"

#include "lib/base/processors.h"
#include "lib/conversion/conversion.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/storage/files.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "ui/Unit1.h"
#include "workloads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// One run of a program as its own process, standard output into a file (or /dev/null) and
// standard error discarded. A small process of this program starts it: a child's peak counts
// from the resident size of the process it came from.
ProcessRun runProcess(const QStringList& args, const QString& output) {
    // The helper is this same executable started with --measure-child, so measureChild forks the
    // program and wait4 reports that program's figures alone; the helper's own standard output
    // carries only the figures, never the program's output.
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--measure-child"), output} + args);
    // A limit of -1 waits without a time limit, so a slow conversion is never cut off.
    helper.waitForFinished(-1);
    // measureChild prints one line of four figures (wall ms, CPU ms, peak in KB, exit status);
    // trimmed drops its newline before the split on spaces.
    const QList<QByteArray> figures = helper.readAllStandardOutput().trimmed().split(' ');
    ProcessRun run;
    // Any other count, such as a helper that printed nothing, leaves the run's defaults: zero
    // times, zero peak and exit code -1.
    if (figures.size() == 4) {
        run.ms = figures[0].toDouble();
        run.cpuMs = figures[1].toDouble();
        // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB; for example 51200
        // becomes 50.0.
        run.peakMb = figures[2].toDouble() / 1024.0;
        run.exitCode = figures[3].toInt();
    }
    return run;
}

namespace {

// Runs the program Runs + 1 times; peak and exit code are overwritten on every run, so they hold
// the last run's values.
Timed timeProcess(const QStringList& args, const QString& output = QStringLiteral("/dev/null")) {
    Timed timed;
    for (int i = 0; i < Runs + 1; ++i) {
        const ProcessRun run = runProcess(args, output);
        timed.peakMb = run.peakMb;
        timed.exitCode = run.exitCode;
        // Run 0 is the warm-up and is left out of wall and cpu, so each spread holds exactly Runs
        // values.
        if (i > 0) {
            timed.wall.values.push_back(run.ms);
            timed.cpu.values.push_back(run.cpuMs);
        }
    }
    return timed;
}

// Median peak of Runs runs, with no warm-up and the output discarded; the values are in MB, as
// runProcess gives them.
double peakOf(const QStringList& args) {
    std::vector<double> peaks;
    for (int i = 0; i < Runs; ++i)
        peaks.push_back(runProcess(args).peakMb);
    return median(peaks);
}

// Saves the text encoded through codepage::encode, the same encoding whose length
// codepage::byteLength reports for C1.
void writeText(const QString& path, const QString& text) {
    saveWholeFile(path, codepage::encode(text));
}

// Number of post files in the C2 batch, and the divisor for the per-file time when printing.
constexpr int Posts = 200;

} // namespace

// The small process: runs argv[3...] with its standard output into argv[2], prints the figures.
int measureChild(int, char** argv) {
    // The clock starts before fork, so the wall time includes creating the process and the exec.
    const char* output = argv[2];
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    // In the forked child, standard output goes to the output file, truncated each run, and
    // standard error goes to /dev/null; execvp then replaces the process and searches PATH, so a
    // bare name such as cjpeg works.
    if (pid == 0) {
        const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[3], argv + 3);
        // Reached only when exec fails; _exit ends the child with status 127 without running the
        // parent's atexit handlers or flushing its inherited stdio buffers.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // A failed fork or wait returns 1 with nothing printed, which runProcess sees as a line
    // without four figures.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 1;
    // Converts a timeval to milliseconds; for example 1 s and 250000 µs give 1250.0.
    const auto cpu = [](const timeval& v) { return double(v.tv_sec) * 1e3 + v.tv_usec / 1e3; };
    // CPU is the waited child's user plus system time; the last figure is the exit status, or -1
    // when the program did not exit normally, for example when a signal ended it.
    std::printf("%f %f %ld %d\n", ms(t.nsecsElapsed()), cpu(usage.ru_utime) + cpu(usage.ru_stime),
                usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

// ZORNA_CONVERT is a macro, so the converter's path is fixed when this program is built.
Converter measureConverter(TForm1& form, const QString& folder, const QString& prose,
                           const QString& tallest, double windowW1) {
    const QString convert = QStringLiteral(ZORNA_CONVERT);
    Converter c;

    // C1: 100,000 bytes of prose, and of prose with more distinct characters, each against
    // cjpeg on the raster the converter compresses.
    auto againstCjpeg = [&](ProseRun& run, const QImage& raster, const QString& picture) {
        // The raster is saved as a PPM for cjpeg, and cjpeg's JPEG is written to a reference file
        // so its bytes can be compared with the converter's picture.
        run.raster = raster.size();
        const QString ppm = folder + QStringLiteral("/%1.ppm").arg(run.name);
        raster.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
        const QString reference = folder + QStringLiteral("/%1-cjpeg.jpg").arg(run.name);
        // sameBytes holds only when both files open and their contents match byte for byte; a
        // missing picture counts as different.
        run.cjpeg = timeProcess({QStringLiteral("cjpeg"), QStringLiteral("-quality"),
                                 QStringLiteral("75"), QStringLiteral("-baseline"),
                                 QStringLiteral("-dct"), QStringLiteral("float"), ppm},
                                reference);
        QFile a(picture), b(reference);
        run.sameBytes = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
                        a.readAll() == b.readAll();
        // Each call appends one row to C1, so the rows print in the order of the calls.
        c.prose.push_back(run);
    };
    // The converter runs on the text file in its own process, while the raster for cjpeg is drawn
    // in this window: the prose with the footer appended, painted at its full picture height into
    // one RGB32 image.
    auto measureProse = [&](const char* name, const QString& prose) {
        ProseRun run;
        run.name = QString::fromLatin1(name);
        const QString text = folder + QStringLiteral("/%1.txt").arg(run.name);
        writeText(text, prose);
        // The byte count is the encoded length, not the QString's length.
        run.bytes = codepage::byteLength(prose);
        run.distinct = workloads::distinctHan(prose);
        run.whole = timeProcess({convert, QStringLiteral("-q"), text});
        form.Memo1->SetText(prose);
        conversion::appendFooter(*form.Memo1);
        const MemoSnapshot snapshot(*form.Memo1);
        QImage raster(snapshot.width(), int(picture::pictureHeight(snapshot)),
                      QImage::Format_RGB32);
        snapshot.paint(raster, 0);
        againstCjpeg(run, raster, folder + QStringLiteral("/%1.jpg").arg(run.name));
        // Returns the text file's path, which the later runs reuse for the first prose.
        return text;
    };
    const QString text = measureProse("prose", prose);
    // The second prose only adds its row; its path is not kept.
    measureProse("even", workloads::evenProse(100000, 7000, 7));
    // The first prose at --scale 2, as for phones, where the converter has it: cjpeg on its
    // picture decoded, a raster of the same size.
    QProcess helpProcess;
    // The help text decides which optional runs happen: the --scale and --for runs are skipped
    // when --help does not mention those flags.
    helpProcess.start(convert, {QStringLiteral("--help")});
    helpProcess.waitForFinished();
    const QByteArray help = helpProcess.readAllStandardOutput();
    if (help.contains("--scale")) {
        // Copies the first prose's row, so bytes and distinct carry over while againstCjpeg
        // replaces raster, cjpeg and sameBytes; the target becomes 2.0 instead of 3.0.
        ProseRun run = c.prose.front();
        run.name = QStringLiteral("prose-scale-2");
        run.decoded = true;
        run.target = 2.0;
        const QString picture = folder + QStringLiteral("/%1.jpg").arg(run.name);
        // -o names the picture so that it can be decoded below.
        run.whole = timeProcess({convert, QStringLiteral("-q"), QStringLiteral("--scale"),
                                 QStringLiteral("2"), QStringLiteral("-o"), picture, text});
        // Taller than Qt's reader takes by default.
        const int limit = QImageReader::allocationLimit();
        // A limit of 0 lifts Qt's allocation limit for this read, and the old limit is put back
        // afterwards.
        QImageReader::setAllocationLimit(0);
        // The raster here is the converter's own picture decoded, and the print shows "the picture
        // decoded" for this row instead of the byte comparison.
        againstCjpeg(run, QImageReader(picture).read(), picture);
        QImageReader::setAllocationLimit(limit);
    }
    // The first prose in Mastodon's pages, where the converter has --for: against the same
    // pages cut by height at the same scale (what the platform adds is keeping each file within
    // its size), and cjpeg on each page decoded.
    if (help.contains("--for")) {
        PlatformRun run;
        run.name = QStringLiteral("mastodon");
        const QString pages = folder + QStringLiteral("/%1").arg(run.name);
        const QString byHeight = folder + QStringLiteral("/%1-by-height").arg(run.name);
        QDir().mkpath(pages);
        QDir().mkpath(byHeight);
        // The run's name serves as both the --for value and the name of the pages folder.
        run.whole = timeProcess({convert, QStringLiteral("-q"), QStringLiteral("--for"), run.name,
                                 QStringLiteral("-d"), pages, text});
        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(0);
        // Pages are read as prose-1.jpg, prose-2.jpg and so on up to the first missing number, so
        // pages counts consecutive files from 1; with none, pages stays 0 and page stays an empty
        // size.
        for (int i = 1;; ++i) {
            const QString page = pages + QStringLiteral("/prose-%1.jpg").arg(i);
            if (!QFileInfo::exists(page))
                break;
            const QImage raster = QImageReader(page).read();
            if (i == 1)
                run.page = raster.size();
            const QString ppm = pages + QStringLiteral("/page-%1.ppm").arg(i);
            raster.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
            const Timed cjpeg = timeProcess({QStringLiteral("cjpeg"), QStringLiteral("-quality"),
                                             QStringLiteral("75"), QStringLiteral("-baseline"),
                                             QStringLiteral("-dct"), QStringLiteral("float"), ppm});
            // Each page's median wall and CPU times are added, so cjpeg and cjpegCpu are totals
            // over all pages rather than spreads.
            run.cjpeg += cjpeg.wall.median();
            run.cjpegCpu += cjpeg.cpu.median();
            run.pages = i;
        }
        QImageReader::setAllocationLimit(limit);
        // The first page's height cuts the same pages: each as many whole lines as fit.
        run.byHeight =
            timeProcess({convert, QStringLiteral("-q"), QStringLiteral("--scale"),
                         QStringLiteral("2"), QStringLiteral("--page-height"),
                         QString::number(run.page.height()), QStringLiteral("-d"), byHeight, text});
        c.platforms.push_back(run);
    }
    // The first prose's raster width sets pango-view's --width below.
    const QSize raster = c.prose.front().raster;

    // The same text through pango-view, for the record, when it is installed.
    c.hasPango = !QStandardPaths::findExecutable(QStringLiteral("pango-view")).isEmpty();
    if (c.hasPango) {
        const QString png = folder + QStringLiteral("/pango.png");
        c.pango = timeProcess(
            {QStringLiteral("pango-view"), QStringLiteral("-q"), QStringLiteral("--dpi=96"),
             QStringLiteral("--width=%1").arg(raster.width()), QStringLiteral("--wrap=word-char"),
             QStringLiteral("--font=Tahoma 10.5"), QStringLiteral("--output=") + png, text});
        // Only the PNG's size is recorded; its bytes are not compared with any JPEG.
        c.pngBytes = QFileInfo(png).size();
    }

    // C2: a batch of posts in one process and in one for each processor, against the window's
    // W1 per conversion.
    const QString posts = folder + QStringLiteral("/posts");
    const QString pictures = folder + QStringLiteral("/pictures");
    QDir().mkpath(posts);
    QDir().mkpath(pictures);
    // batchAll is copied before -j 1 is added, so it runs with the converter's default -j while
    // batch runs as one process.
    QStringList batch{convert, QStringLiteral("-q"), QStringLiteral("-d"), pictures};
    QStringList batchAll = batch;
    batch << QStringLiteral("-j") << QStringLiteral("1");
    for (int i = 0; i < Posts; ++i) {
        const QString post = posts + QStringLiteral("/post %1.txt").arg(i + 1);
        // The last argument to chineseProse differs for each post, from 100 to 299.
        writeText(post, workloads::chineseProse(2000, 40, 200, 100 + unsigned(i)));
        batch << post;
        batchAll << post;
    }
    c.posts = Posts;
    c.batch = timeProcess(batch);
    c.batchAll = timeProcess(batchAll);
    // processors is only printed beside the default -j run; it is never passed to the converter.
    c.processors = base::processors();
    // The window's median W1 conversion time, which the per-file batch time is divided by.
    c.windowW1 = windowW1;

    // C3: peak memory of the tallest picture, and of pages as tall as a JPEG can be, above a
    // one-line conversion in the same program.
    const QString line = folder + QStringLiteral("/line.txt");
    // The one-line conversion gives the baseline that is subtracted from the other two peaks when
    // printing.
    writeText(line, QStringLiteral("一行"));
    const QString tall = folder + QStringLiteral("/tallest.txt");
    writeText(tall, tallest);
    const QString twice = folder + QStringLiteral("/twice.txt");
    // Doubling the tallest text makes it run past the JPEG's maximum height, so the --page-height
    // run below has to split it into more than one page.
    writeText(twice, tallest + tallest);
    c.oneLinePeak = peakOf({convert, QStringLiteral("-q"), line});
    c.tallestPeak = peakOf({convert, QStringLiteral("-q"), tall});
    c.pagesPeak = peakOf({convert, QStringLiteral("-q"), QStringLiteral("--page-height"),
                          QString::number(JpegWriter::MaxDimension), twice});
    return c;
}

void printConverter(QTextStream& out, const Converter& c) {
    for (const ProseRun& run : c.prose)
        out << "C1 zorna-convert, " << run.name << " of " << run.bytes << " B, " << run.distinct
            << " distinct Han (" << run.raster.width() << " x " << run.raster.height()
            << "), whole process: " << format(run.whole.wall) << " ms, CPU "
            << format(run.whole.cpu) << " ms; cjpeg on the same raster " << format(run.cjpeg.wall)
            << " ms, CPU " << format(run.cjpeg.cpu) << " ms"
            << (run.decoded     ? " (the picture decoded)"
                : run.sameBytes ? " (same bytes)"
                                : " (other bytes!)")
            << ": ratio " << format(run.whole.wall.median() / run.cjpeg.wall.median(), 2)
            << ", CPU " << format(run.whole.cpu.median() / run.cjpeg.cpu.median(), 2) << " (target "
            << format(run.target, 1) << ")\n";
    for (const PlatformRun& run : c.platforms)
        out << "C1 zorna-convert --for " << run.name << ", the first prose: " << run.pages
            << " pages, the first " << run.page.width() << " x " << run.page.height()
            << ", whole process: " << format(run.whole.wall) << " ms, CPU " << format(run.whole.cpu)
            << " ms; the same pages with --scale 2 --page-height " << run.page.height() << " "
            << format(run.byHeight.wall) << " ms, CPU " << format(run.byHeight.cpu) << " ms: ratio "
            << format(run.whole.wall.median() / run.byHeight.wall.median(), 2) << " (target "
            << format(run.target, 1) << "); cjpeg on each page decoded " << format(run.cjpeg)
            << " ms in all, CPU " << format(run.cjpegCpu) << " ms: ratio "
            << format(run.whole.wall.median() / run.cjpeg, 2) << ", CPU "
            << format(run.whole.cpu.median() / run.cjpegCpu, 2) << "\n";
    if (!c.hasPango)
        out << "   pango-view: not installed\n";
    else
        out << "   pango-view on the same text: " << format(c.pango.wall) << " ms, CPU "
            << format(c.pango.cpu) << " ms, peak " << format(c.pango.peakMb) << " MB, exit "
            << c.pango.exitCode << ", " << c.pngBytes << "-byte PNG\n";
    // Prints the -j 1 batch first, then the batch with the default -j.
    for (const bool all : {false, true}) {
        const Timed& batch = all ? c.batchAll : c.batch;
        // The per-file time is the batch median divided by the post count; for example 800 ms for
        // 200 posts is 4 ms a file, printed as 250 files/s.
        const double perFile = batch.wall.median() / c.posts;
        out << "C2 batch of " << c.posts << " posts of 2,000 B, "
            << (all ? QStringLiteral("-j: %1 processes").arg(c.processors)
                    : QStringLiteral("-j 1: one process"))
            << ": " << format(batch.wall, 0) << " ms, CPU " << format(batch.cpu, 0) << " ms, "
            << format(1000.0 / perFile, 0) << " files/s, " << format(perFile)
            << " ms a file against the window's W1 " << format(c.windowW1) << " ms: ratio "
            << format(perFile / c.windowW1, 2) << " (target " << (all ? 250 : 200) << " files/s)\n";
    }
    // The tallest picture and the pages are shown as their peak minus the one-line peak, each
    // value a median.
    out << "C3 peak memory above a one-line conversion (" << format(c.oneLinePeak)
        << " MB): the tallest picture " << format(c.tallestPeak - c.oneLinePeak) << " MB, pages of "
        << JpegWriter::MaxDimension << " rows " << format(c.pagesPeak - c.oneLinePeak)
        << " MB (bound 48 MB)\n";
}

// W1 is measured in the window first to give the C2 baseline; W1 and W2 take a W3 line count of 0,
// and only W3 gets the measured count.
int converterAlone(TForm1& form, const QString& folder, QTextStream& out) {
    const Workload w1 = workload(1, 0);
    const double windowW1 = measureConversion(form, w1.name, w1.text).whole.median();
    printConverter(out, measureConverter(form, folder, workload(2, 0).text,
                                         workload(3, w3LineCount(form)).text, windowW1));
    return 0;
}

} // namespace bench
