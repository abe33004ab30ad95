/*
 * Shared helpers for the benchmark families: clock conversion, figures read from /proc/self, the
 * message-box hook, and timed conversions through the window. convertProfiled is the central path.
 * It sets the text, optionally lets the window finish its warm-up, then points the global
 * conversionProfile at a local ConversionProfile for the duration of the button press, so the
 * conversion code can fill in its stage times. answerBoxes installs the hook that fills
 * lastMessage, which convertProfiled later checks. The other helpers build workloads and picture
 * sizes, or run this program again as a child.
 */
#include "measure.h"

#include "lib/application/application.h"
#include "lib/application/dialogs.h"
#include "lib/base/profile.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/warmup.h"
#include "ui/Unit1.h"
#include "workloads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <cstdio>

namespace bench {

namespace {
// Text of the most recent message box, set by the hook from answerBoxes; convertProfiled treats
// anything not starting with the save confirmation as worth reporting.
QString lastMessage;

// 3 s, or ZORNA_BENCH_IDLE_MS (under valgrind, everything takes longer).
int idleLimitMs() {
    // ok is false when the variable is unset or not an integer, and 3000 is used then; an explicit
    // 0 makes idleUntilReady process events only once.
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("ZORNA_BENCH_IDLE_MS", &ok);
    return ok ? limit : 3000;
}

// Lets the window have the event loop after a change of its text, as it has while the user
// reaches for the button: until it has nothing left to prepare, at most 3 s. The time it took.
double idleUntilReady(TForm1& form) {
    QElapsedTimer t;
    t.start();
    const MemoWarmUp* warmUp = form.Memo1->findChild<MemoWarmUp*>();
    // A do-while, so events are processed at least once even when the text area has no MemoWarmUp
    // child; each pass waits at most 10 ms for new events.
    do
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    while (warmUp && !warmUp->done() && t.elapsed() < idleLimitMs());
    return ms(t.nsecsElapsed());
}
} // namespace

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

// Reads the whole file and parses the first line that starts with key. For example, "VmRSS:\t
// 12345 kB" becomes "12345 kB" after the key is cut and the text trimmed, and its first
// space-separated token gives 12345. Returns 0 if the file cannot be opened or the key is absent.
qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Writing "5" to clear_refs is the Linux request that resets VmHWM to the current resident size; a
// failed open is ignored.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void answerBoxes() {
    SetMessageBoxHook([](QMessageBox& box) {
        lastMessage = box.text();
        return true;
    });
}

double typeKey(TMemo* memo) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QElapsedTimer t;
    t.start();
    QApplication::sendEvent(memo, &press);
    QApplication::sendEvent(memo, &release);
    return ms(t.nsecsElapsed());
}

// The profile pointer is set only around the click, so set-up and idling are kept out of the stage
// times. It is cleared before the local profile is destroyed.
Stages convertProfiled(TForm1& form, const QString& text, bool idle) {
    Stages st;
    form.Memo1->SetText(text);
    QCoreApplication::processEvents();
    if (idle)
        st.ready = idleUntilReady(form);
    ConversionProfile profile;
    conversionProfile = &profile;
    QElapsedTimer t;
    t.start();
    Application->Guard([&] { form.BitBtn1Click(); });
    st.whole = ms(t.nsecsElapsed());
    conversionProfile = nullptr;
    st.layout = ms(profile.layout);
    st.paint = ms(profile.paint);
    st.compress = ms(profile.compress);
    st.write = ms(profile.write);
    st.flush = ms(profile.flush);
    if (!lastMessage.startsWith(QLatin1String("Picture has been saved")))
        std::fprintf(stderr, "%s\n", qPrintable(lastMessage));
    return st;
}

// The raster is painted in RGB32, then converted once to the RGB888 layout the writer is given, so
// conversion stays outside the timing. With runs = 5 there are six encodes, and the first is
// dropped.
std::vector<double> encoderAlone(TForm1& form, int runs, QSize* size) {
    const MemoSnapshot snapshot(*form.Memo1);
    QImage raster(snapshot.width(), int(picture::pictureHeight(snapshot)), QImage::Format_RGB32);
    snapshot.paint(raster, 0);
    raster = raster.convertToFormat(QImage::Format_RGB888);
    if (size)
        *size = raster.size();
    std::vector<double> encoder;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        JpegWriter writer(raster.width(), raster.height(), JpegWriter::Input::Rgb888);
        writer.writeRows(raster.constBits(), raster.height(), raster.bytesPerLine());
        const QByteArray stream = writer.finish();
        if (i > 0) // the first is the warm-up
            encoder.push_back(ms(t.nsecsElapsed()));
    }
    return encoder;
}

// Any number other than 1 or 2 gives W3, whose text depends on w3Lines and whose newGlyphs is
// empty.
Workload workload(int number, int w3Lines) {
    switch (number) {
    case 1:
        return {QStringLiteral("W1 post, 2,000 B"), workloads::chineseProse(2000, 40, 200, 1),
                workloads::chineseProse(2000, 40, 200, 1, 1)};
    case 2:
        return {QStringLiteral("W2 prose, 100,000 B"), workloads::chineseProse(100000, 40, 200, 2),
                workloads::chineseProse(100000, 40, 200, 2, 1)};
    default:
        return {QStringLiteral("W3 tallest, %1 lines").arg(w3Lines), workloads::shortLines(w3Lines),
                QString()};
    }
}

// One line gives the pitch. Converting one short line and measuring again gives the footer as the
// extra height. Integer division rounds down so the last line still fits; for instance, 1000 px
// left at a 24 px pitch gives 41 lines.
int w3LineCount(TForm1& form) {
    form.Memo1->SetText(QString());
    form.Memo1->AddLine(QStringLiteral("x"));
    const int pitch = MemoSnapshot(*form.Memo1).linesHeight();
    form.Memo1->SetText(workloads::shortLines(1));
    form.BitBtn1Click();
    const int footer = MemoSnapshot(*form.Memo1).linesHeight() - pitch;
    form.Memo1->SetText(QString());
    return (JpegWriter::MaxDimension - TForm1::ExtraHeight - footer) / pitch;
}

// Each environment entry is "NAME=value". The name is cut at the first '=' and the value keeps any
// later ones. Only standard output is returned, after waiting up to 120 s.
QByteArray runSelf(const QStringList& arguments, const QStringList& environment) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(120000);
    return child.readAllStandardOutput();
}

} // namespace bench
