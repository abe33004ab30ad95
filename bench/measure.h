#pragma once

#include "table.h"

#include <QString>
#include <QStringList>
#include <vector>

class QSize;
class TForm1;
class TMemo;

// What the families of workloads share: the clock, this process's memory, the window's
// conversion with its stages, and the workloads W1 to W3.
namespace bench {

constexpr int Runs = 5;      // in one process, after a warm-up
constexpr int FreshRuns = 3; // fresh processes

double ms(qint64 ns);
// A figure of this process from /proc/self/status, in kB ("VmRSS:", "VmHWM:").
qint64 statusKb(const char* key);
// Resets the peak resident size to the current one (Linux).
void resetPeak();

// Message boxes are answered at once.
void answerBoxes();
// One key typed into the text area, as it takes it; the time it took.
double typeKey(TMemo* memo);

struct Stages {
    double whole = 0, layout = 0, paint = 0, compress = 0, write = 0, ready = 0;
    double flush = 0;   // of both files and their folder
    double encoder = 0; // libjpeg alone on the same picture, in the same process just after
};

// The text set into the window and converted as a press of the button does, once the window
// has prepared it (idle) or at once.
Stages convertProfiled(TForm1& form, const QString& text, bool idle);
// libjpeg alone on the raster of the text area as it is, from memory, with the same settings:
// the times of runs after a warm-up.
std::vector<double> encoderAlone(TForm1& form, int runs, QSize* size = nullptr);

// The window's workloads by number: W1 a post, W2 prose, W3 the tallest picture of short
// lines. newGlyphs is the same kind of text drawn from other characters (glyphs the first did
// not bring into the process), empty for short Latin lines.
struct Workload {
    QString name, text, newGlyphs;
};
constexpr int WindowWorkloads = 3;
Workload workload(int number, int w3Lines);
// W3's line count: as many short lines as fit under the picture limit with the footer.
int w3LineCount(TForm1& form);

// This program again, in a fresh process with these arguments: what it printed.
QByteArray runSelf(const QStringList& arguments, const QStringList& environment = {});

} // namespace bench
