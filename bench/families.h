#pragma once

// The families of workloads, one file each. A family measures into plain figures and prints
// them afterwards; a new family adds its figures, a measure and a print here, and its place in
// bench.cpp's run (and a mode or a child process there if it needs one).

#include "measure.h"

#include <QSize>
#include <QString>
#include <vector>

class QTextStream;
class TForm1;

namespace bench {

// conversions.cpp: W1 to W3 (and W2e) through the window, one table.
struct ConversionRow {
    QString name;
    QSize picture;
    Spread whole;
    double layout = 0, paint = 0, compress = 0, write = 0;
    Spread encoder;  // libjpeg alone on the same raster
    double peak = 0; // MB above the idle program
};
ConversionRow measureConversion(TForm1& form, const QString& name, const QString& text);
void printConversions(QTextStream& out, const std::vector<ConversionRow>& rows);
// --conversions: W1 to W3 alone, at the screen's ratio (QT_SCALE_FACTOR=2 for a 2x screen).
int conversionsAlone(TForm1& form, const QString& folder, QTextStream& out);

// first.cpp: each workload converted first in fresh processes, at once or once ready.
struct FirstRow {
    QString name;
    Stages atOnce, afterIdle, pasteAtOnce, pasteAfterIdle;
    bool hasPaste = false;
};
std::vector<FirstRow> measureFirstConversions(const QString& folder, int w3Lines);
void printFirstConversions(QTextStream& out, const std::vector<FirstRow>& rows);
int firstChild(int argc, char** argv); // --first-child NUMBER idle|at-once FOLDER

// typing.cpp: W4, keystrokes in a long text and typing just after a paste.
struct Keystroke {
    Spread key, handler;
};
Keystroke measureKeystroke(TForm1& form, const QString& text);
Spread measurePaste(TForm1& form, const QString& text);
struct Typing {
    std::vector<double> key, stall, stallCpu; // one of each per fresh process
};
Typing measureTyping();
void printKeystroke(QTextStream& out, const Keystroke& keystroke);
void printTyping(QTextStream& out, const Typing& typing);
int typingChild(int argc, char** argv); // --typing-child

// emoji.cpp: W2e and W4e, W2 and W4 with emoji throughout.
struct Emoji {
    ConversionRow conversion;
    Keystroke keystroke;
    Spread paste, emojiPaste;
};
Emoji measureEmoji(TForm1& form, const QString& prose);
void printEmojiKeystroke(QTextStream& out, const Emoji& emoji);
int emojiAlone(TForm1& form, const QString& folder, QTextStream& out); // --emoji

// startup.cpp: W5, start-up to the first frame against bare Qt windows.
struct Startup {
    Spread program, bare, label;
};
Startup measureStartup(const QString& folder);
void printStartup(QTextStream& out, const Startup& startup);
int startupChild(int argc, char** argv); // --startup-child app|bare|label FOLDER

// longuse.cpp: W6, conversions one after another.
struct LongUseMark {
    int conversions = 0;
    double rssMb = 0;
    qint64 fds = 0;
};
std::vector<LongUseMark> measureLongUse(TForm1& form, const QString& text,
                                        const std::vector<int>& marks);
void printLongUse(QTextStream& out, const std::vector<LongUseMark>& marks);

// converter.cpp: C1 to C3, the command-line converter as whole processes.
// A program run as its own process, after a warm-up: wall and processor time of each run, and
// the last run's peak resident size and exit status.
struct Timed {
    Spread wall, cpu;
    double peakMb = 0;
    int exitCode = -1;
};
// C1: a text, against cjpeg on the same raster.
struct ProseRun {
    QString name;
    int bytes = 0;
    int distinct = 0; // Han characters
    QSize raster;
    Timed whole, cjpeg;
    bool sameBytes = false;
    bool decoded = false; // cjpeg on the converter's picture decoded, not on its raster
    double target = 3.0;  // the ratio aimed at
};
// C1 for a platform: the first prose in its pages, against the same pages made with
// --page-height at the same scale, and against cjpeg on each page decoded (medians added up).
struct PlatformRun {
    QString name;
    int pages = 0;
    QSize page; // the first
    Timed whole, byHeight;
    double cjpeg = 0, cjpegCpu = 0;
    double target = 1.3; // against the same pages by height
};
struct Converter {
    // C1: prose and prose of more distinct characters; pango-view on the first.
    std::vector<ProseRun> prose;
    std::vector<PlatformRun> platforms;
    bool hasPango = false;
    Timed pango;
    qint64 pngBytes = 0;
    // C2: a batch in one process, against the window's W1.
    int posts = 0;
    Timed batch;    // in one process (-j 1)
    Timed batchAll; // in one process for each processor (-j by default)
    int processors = 1;
    double windowW1 = 0;
    // C3: peak memory of a one-line text, the tallest picture and pages.
    double oneLinePeak = 0, tallestPeak = 0, pagesPeak = 0;
};
Converter measureConverter(TForm1& form, const QString& folder, const QString& prose,
                           const QString& tallest, double windowW1);
void printConverter(QTextStream& out, const Converter& converter);
int converterAlone(TForm1& form, const QString& folder, QTextStream& out); // --converter
int measureChild(int argc, char** argv); // --measure-child OUTPUT PROGRAM ARGS...
// One run of a program as its own process (through --measure-child), standard output into
// output and standard error discarded.
struct ProcessRun {
    double ms = 0;
    double cpuMs = 0; // user and system, all threads
    double peakMb = 0;
    int exitCode = -1;
};
ProcessRun runProcess(const QStringList& args, const QString& output = QStringLiteral("/dev/null"));

// flushes.cpp: what the flushes to disk cost.
struct Flushes {
    Spread with, without, flushes;
};
Flushes measureFlushes(TForm1& form, const QString& text);
void printFlushes(QTextStream& out, const QString& folder, const Flushes& w1, const Flushes& w2);
int flushesAlone(TForm1& form, const QString& folder, QTextStream& out); // --flushes

// hostile.cpp: H1 to H3, hostile input: each kind at the window's limit, the converter on long
// unbreakable lines and a book, and a soak of 1,000 mixed files in one converter process.
int hostileAlone(TForm1& form, const QString& folder, QTextStream& out); // --hostile

} // namespace bench
