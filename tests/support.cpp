#include "support.h"

#include "lib/conversion/footer.h"
#include "lib/start/start.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "shell/Communal.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <sched.h>
#include <sys/mount.h>

namespace testing {

QString savedStamp(const QString& message) {
    // Anchored at both ends, so a message with anything before or after the name gives an empty
    // stamp.
    static const QRegularExpression done(
        QStringLiteral("^Picture has been saved to the path Pic name:"
                       "(\\d{4}-\\d\\d-\\d\\d \\d{6})\\.jpg$"));
    const QRegularExpressionMatch m = done.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

void startLikeTheProgram() {
    start::beforeApplication(start::Display::Offscreen);
    start::afterWindowApplication();
}

void keepMountsPrivate() {
    // Mounts are made private in a new namespace only when unshare succeeds, so later mounts stay
    // out of the parent's view; without the privilege nothing changes.
    if (::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

std::unique_ptr<TForm1> openMainWindow(const QString& programFolder) {
    Communal::SetProgramFolder(programFolder);
    auto form = std::make_unique<TForm1>();
    form->show();
    // Null when the window is not exposed within QTest's default wait.
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

std::vector<SeenBox> whileClosingModals(const std::function<void()>& action,
                                        const std::function<void(QWidget*)>& respond) {
    std::vector<SeenBox> seen;
    QPointer<QWidget> last;
    QTimer poll;
    poll.setInterval(20);
    // The timer fires only while action runs the event loop, as a modal exec does. last is a
    // QPointer, so a box that is deleted reads as null and a new one at the same address is still
    // seen.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last)
            return;
        last = modal;
        SeenBox box;
        box.objectName = modal->objectName();
        box.title = modal->windowTitle();
        if (auto* mb = qobject_cast<QMessageBox*>(modal)) {
            box.text = mb->text();
            box.icon = mb->icon();
            box.buttons = int(mb->standardButtons());
        }
        seen.push_back(box);
        // Without respond, a dialog is accepted and any other modal is closed.
        if (respond)
            respond(modal);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->accept();
        else
            modal->close();
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

// The old PATH is kept so the destructor can restore it.
StandInOpener::StandInOpener() : path_(qgetenv("PATH")) {
    QFile opener(bin_.filePath(QStringLiteral("xdg-open")));
    // If the folder or file fails, PATH stays as it was and valid_ stays false.
    if (!bin_.isValid() || !opener.open(QIODevice::WriteOnly))
        return;
    // Each call appends its first argument and argument count, ended by a NUL, to a record file
    // beside the script.
    opener.write("#!/bin/sh\nprintf '%s|%d\\0' \"$1\" \"$#\" >> \"$(dirname \"$0\")/record\"\n");
    opener.close();
    valid_ = opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin_.path()) + ":" + path_);
}

StandInOpener::~StandInOpener() {
    qputenv("PATH", path_);
}

QList<QByteArray> StandInOpener::calls() const {
    QList<QByteArray> calls = readFile(bin_.filePath(QStringLiteral("record"))).split('\0');
    // A record of "a|1\0b|1\0" splits into "a|1", "b|1" and an empty piece; an empty or missing
    // record gives no calls.
    if (!calls.isEmpty())
        calls.removeLast(); // after the last call's terminator
    return calls;
}

namespace {
struct JpegError {
    // Kept first, so the pointer libjpeg holds to it can be cast back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    // Replaces libjpeg's default exit, which would end the process, with a jump back into decode.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
} // namespace

namespace {
QImage decode(const QString& path, int* warnings) {
    const QByteArray data = readFile(path);
    if (data.isEmpty())
        return {};
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    // libjpeg marks warnings with level -1; trace messages, at 0 and above, are not counted.
    err.pub.emit_message = [](j_common_ptr c, int level) { c->err->num_warnings += level < 0; };
    QImage image;
    // Any later libjpeg error lands here, and the decompressor is destroyed before returning a
    // null image.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Forced to RGB so that a greyscale file still fills the three bytes of each RGB888 pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    // Rows are decoded one at a time straight into the image's scanlines.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    *warnings = int(err.pub.num_warnings);
    jpeg_destroy_decompress(&cinfo);
    return image;
}
} // namespace

QImage decodeJpeg(const QString& path) {
    int warnings = 0;
    return decode(path, &warnings);
}

bool jpegIsWhole(const QString& path) {
    int warnings = 0;
    // A truncated file can still decode with a warning, so a whole file also needs no warnings and
    // the FF D9 end marker.
    return !decode(path, &warnings).isNull() && warnings == 0 &&
           readFile(path).endsWith("\xFF\xD9");
}

bool writePpm(const QImage& image, const QString& path) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1());
    // Only width * 3 bytes a row, leaving out any scanline padding.
    for (int y = 0; y < rgb.height(); ++y)
        file.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return file.error() == QFile::NoError;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    const QByteArray bytes = codepage::encode(text);
    // True only when the file opens and every byte of the code page's encoding is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

ProgramResult runProgram(const QString& program, const QStringList& args, const QString& folder,
                         const QByteArray& input, const QProcessEnvironment& env,
                         const std::function<void()>& inChild) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(program, args);
    ProgramResult r;
    if (!p.waitForStarted())
        return r;
    p.write(input);
    // Closing the channel gives the child end of input after the given bytes.
    p.closeWriteChannel();
    // A program that does not start or finish within 120 s gives a default ProgramResult; a crash
    // gives exit code -1.
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QStringList filesIn(const QString& folder) {
    // Hidden entries and subfolders count too, sorted by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

bool hasInk(const QImage& image, int from, int to, int threshold) {
    // Rows outside the image are clamped away; one pixel darker than threshold is enough.
    for (int y = qMax(from, 0); y < qMin(to, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < threshold)
                return true;
    return false;
}

int inkBands(const QImage& image, int to) {
    int bands = 0;
    bool inside = false;
    for (int y = 0; y < to; ++y) {
        const bool ink = hasInk(image, y, y + 1);
        // Counts runs of inked rows: rows with ink 0,1,1,0,1 make 2 bands.
        bands += ink && !inside;
        inside = ink;
    }
    return bands;
}

int inkedLines(const QImage& image, const MemoSnapshot& snapshot) {
    int lines = 0;
    for (int i = 0; i < snapshot.lineCount(); ++i)
        lines += hasInk(image, snapshot.lineTop(i), snapshot.lineBottom(i));
    return lines;
}

QString footer() {
    return QString(87, QLatin1Char('-')) + QStringLiteral("\r\n") +
           QStringLiteral("The images generated by zorna long weibo standalone version! ") +
           ::footer::shopAddress() + QStringLiteral("\r\nEmail:") + ::footer::emailAddress();
}

QString withFooter(const QString& text) {
    const QString crlf = QStringLiteral("\r\n");
    if (text.isEmpty() || text.endsWith(crlf))
        return text + footer() + crlf;
    return text + crlf + footer();
}

QString withoutLoneSurrogates(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // A valid pair is stepped over whole; each unpaired half becomes U+FFFD, so a high
        // surrogate before "a" gives U+FFFD "a".
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString permissionDenied() {
    // A UTF-8 code page expects the English wording, any other the Chinese one.
    return codepage::name() == "UTF-8" ? QStringLiteral("Permission denied")
                                       : QStringLiteral("权限不够");
}

} // namespace testing
