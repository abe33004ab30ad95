// The conversion driven through the real window: the button, the two files, the picture's size
// and ink, the reference encoder's bytes, the length limit and the faults.

#include "lib/application/application.h"
#include "lib/look/controls.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/storage/files.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing;

namespace {

const QString Crlf = QStringLiteral("\r\n");

// What one click of the convert button yields: every modal box seen while the conversion ran, in
// order, and the time stamp taken from whichever of them confirms a save.
struct Conversion {
    std::vector<SeenBox> boxes;
    QString stamp; // from the confirmation, empty when there was none
};

// Sets the soft limit on file size for the life of the object.
class FileSizeLimit {
public:
    // Copies the current limits so the hard limit is kept and only the soft one is lowered. Any
    // write that would take a file past `bytes` then fails inside the program under test.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts the saved limits back, so the later tests in this same process can write files of any
    // size again.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    // Zero-initialised; the constructor fills it before anything reads it.
    rlimit old_{};
};

// A small file system of its own mounted on a folder for the life of the object (needs root).
class TinyFileSystem {
public:
    // For 64 kilobytes the option string is "size=64k". When the mount fails, `error_` keeps the
    // system's reason, and `faults()` skips the row rather than failing it.
    TinyFileSystem(const QString& folder, int kilobytes) : where_(QFile::encodeName(folder)) {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("zorna-test", where_.constData(), "tmpfs", 0, options.constData()) != 0)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Unmounts only what was mounted. A detaching unmount succeeds even while the program still
    // holds a file open in it.
    ~TinyFileSystem() {
        if (error_.isEmpty())
            ::umount2(where_.constData(), MNT_DETACH);
    }
    // Empty when mounted, else why not.
    QString error() const { return error_; }
    // Remounts in place as read-only, so folders made beforehand, such as Pic, stay visible but
    // nothing new can be created in them.
    bool makeReadOnly() {
        return ::mount(nullptr, where_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    // The folder as the bytes the system calls take.
    QByteArray where_;
    QString error_;
};

// Takes the right to write into a folder for the life of the object; root, whom permission bits
// do not stop, acts as nobody meanwhile.
class WriteRefused {
public:
    // `ok_` is true only when the chmod to 0555 works and, for root, the switch to uid 65534 also
    // works. A caller without root stops at the `geteuid` test, so `asNobody_` stays false and
    // nothing is switched back later.
    explicit WriteRefused(const QString& folder) : where_(QFile::encodeName(folder)) {
        ok_ = ::chmod(where_.constData(), 0555) == 0 &&
              (::geteuid() != 0 || (asNobody_ = ::seteuid(65534) == 0));
    }
    // Root is taken back before the chmod, because as nobody the chmod of a folder root owns would
    // fail. The folder is then made writable again so the temporary root can be removed.
    ~WriteRefused() {
        // The tests after this one need root again.
        if (asNobody_ && ::seteuid(0) != 0)
            qFatal("cannot take root back");
        ::chmod(where_.constData(), 0755);
    }
    bool ok() const { return ok_; }

private:
    QByteArray where_;
    bool asNobody_ = false;
    bool ok_ = false;
};

} // namespace

// Each test function and data row gets its own program folder, "run N/", under one temporary root,
// with a main window opened on it. `cleanup()` drops the window before the next `init()` opens
// another.
class ConversionTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Callers append names straight onto it, as in `folder_ + "Pic/"`.
    QString folder_; // the program folder, with its separator
    // The output folder, ending in a separator, so `pic_ + stamp + ".jpg"` is the picture's full
    // path.
    QString pic_;
    std::unique_ptr<TForm1> form_;
    // Incremented on every `init()`, so no two rows share a folder or see each other's files.
    int run_ = 0;

    // Clicks the button and closes each modal as it appears. The stamp is the last non-empty one
    // that `savedStamp` finds among the boxes' texts. After a refusal or a fault, no box carries
    // one and `stamp` stays empty.
    Conversion convert() {
        Conversion c;
        c.boxes = whileClosingModals([&] { QTest::mouseClick(form_->BitBtn1, Qt::LeftButton); });
        for (const SeenBox& box : c.boxes)
            if (const QString stamp = savedStamp(box.text); !stamp.isEmpty())
                c.stamp = stamp;
        return c;
    }

    // With an empty stamp the path is just `pic_ + ".jpg"`, so callers check the stamp first.
    QImage picture(const Conversion& c) { return decodeJpeg(pic_ + c.stamp + ".jpg"); }

private slots:
    // Mounts are made private once here, before any `TinyFileSystem` in `faults()` mounts over a
    // program folder.
    void initTestCase() {
        startLikeTheProgram();
        keepMountsPrivate();
        QVERIFY(root_.isValid());
    }

    // The run folder does not exist yet; `openMainWindow` must create it and Pic beneath it, as
    // `startupCreatesOutputFolder` checks.
    void init() {
        folder_ = root_.filePath(QStringLiteral("run %1/").arg(++run_));
        pic_ = folder_ + QStringLiteral("Pic/");
        form_ = openMainWindow(folder_);
        QVERIFY(form_);
    }

    void cleanup() { form_.reset(); }

    // A second window, made while Pic already exists, must leave keep.txt as its only entry.
    void startupCreatesOutputFolder() {
        QVERIFY(QFileInfo(pic_).isDir()); // its parent was missing too
        QFile keep(pic_ + "keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        form_ = std::make_unique<TForm1>();
        QCOMPARE(filesIn(pic_), QStringList{"keep.txt"});
    }

    // `lines` is how many lines the text shows before any footer. "First\r\nSecond\r\n" counts 2,
    // not 3: a final break starts no visible line. `conversions` of 2 appends the footer twice.
    void convertsTextAndCopy_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("conversions");
        QTest::newRow("empty") << QString() << 0 << 1;
        QTest::newRow("ends with line break") << "First\r\nSecond\r\n" << 2 << 1;
        QTest::newRow("no line break at end") << "First\r\nSecond" << 2 << 1;
        QTest::newRow("blank lines inside") << "A\r\n\r\n\r\nB" << 4 << 1;
        QTest::newRow("converted twice") << "First" << 1 << 2;
    }

    void convertsTextAndCopy() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, conversions);

        // The footer's own lines, wrapped as the text area wraps them.
        Conversion bare = convert();
        QVERIFY(!bare.stamp.isEmpty());
        const QImage footerOnly = picture(bare);
        // One line's height in the text area's font, the pitch every row of the picture is laid
        // out at.
        const int pitch = QFontMetrics(form_->Memo1->font()).size(0, QStringLiteral("|")).height();
        // The picture is whole lines plus the fixed band. With a pitch of 17 and 3 footer lines,
        // the height is 51 plus `ExtraHeight`.
        QCOMPARE((footerOnly.height() - TForm1::ExtraHeight) % pitch, 0);
        const int footerLines = (footerOnly.height() - TForm1::ExtraHeight) / pitch;
        // Every line the text area shows of the footer is drawn in its rows.
        const MemoSnapshot footerShown(*form_->Memo1);
        QCOMPARE(footerShown.lineCount(), footerLines);
        QCOMPARE(inkedLines(footerOnly, footerShown), footerLines);

        // Removes the footer-only files and makes the folder again, so this row's files are judged
        // alone.
        QDir(pic_).removeRecursively();
        QDir().mkpath(pic_);
        form_->Memo1->SetText(text);
        QCOMPARE(form_->Memo1->Text(), text);
        const int heightBefore = form_->Memo1->height();
        Conversion c;
        // Every conversion shows exactly one box: the plain, icon-less confirmation with an OK
        // button only.
        for (int i = 0; i < conversions; ++i) {
            c = convert();
            QCOMPARE(c.boxes.size(), size_t(1));
            QCOMPARE(c.boxes[0].title, TForm1::Caption);
            QCOMPARE(c.boxes[0].icon, QMessageBox::NoIcon);
            QCOMPARE(c.boxes[0].buttons, int(QMessageBox::Ok));
            QVERIFY(!c.stamp.isEmpty());
        }
        // Each conversion appends a footer to whatever the area holds, so two conversions nest two
        // footers.
        QString expected = text;
        for (int i = 0; i < conversions; ++i)
            expected = withFooter(expected);
        QCOMPARE(form_->Memo1->Text(), expected);
        // The area may be resized while it is painted, but it must end at its old height.
        QCOMPARE(form_->Memo1->height(), heightBefore);
        // The label counts the text's QString length, the footers included.
        QCOMPARE(form_->lbl1->text(), QStringLiteral("The current length:%1").arg(expected.size()));

        // Both files carry the one time stamp; the copy holds the text with its footer, CR LF.
        QVERIFY(QFileInfo::exists(pic_ + c.stamp + ".txt"));
        // The copy's bytes are compared with the UTF-8 form of the expected text, CR LF breaks
        // kept.
        QCOMPARE(readFile(pic_ + c.stamp + ".txt"), expected.toUtf8());

        const QImage image = picture(c);
        QVERIFY(!image.isNull());
        // The picture is as wide as the area's text, without its 4-pixel frame and its vertical
        // scroll bar.
        QCOMPARE(image.width(),
                 form_->Memo1->width() - 4 - form_->Memo1->verticalScrollBar()->width());
        // For example, 2 text lines with 1 conversion and a 3-line footer give 5 lines, so the
        // height is 5 × pitch + `ExtraHeight`.
        const int shown = lines + conversions * footerLines;
        QCOMPARE(image.height(), shown * pitch + TForm1::ExtraHeight);
        const int band = image.height() - TForm1::ExtraHeight;
        // The band below the last line holds no ink, while the line just above it does, so no line
        // was cut off.
        QVERIFY(!hasInk(image, band, image.height()));
        QVERIFY(hasInk(image, band - pitch, band));
        // Background in the band, text colour in the lines.
        const QColor bg = image.pixelColor(image.width() / 2, image.height() - 1);
        // A total distance from white of at most 6 over the three channels allows for JPEG's
        // rounding.
        QVERIFY(qAbs(bg.red() - 255) + qAbs(bg.green() - 255) + qAbs(bg.blue() - 255) <= 6);
    }

    // Latin, Chinese and emoji lines: where the Chinese face is taller than the text area's
    // font, its lines are taller too, and still every line is in the picture, the last one whole.
    void mixedScriptsAllShown() {
        QString text;
        const QStringList lines = {
            QStringLiteral("Latin line ABC 123"), QStringLiteral("中文测试，标点。汉字"),
            QStringLiteral("Mixed 中文 and Latin"),
            QStringLiteral(
                "Emoji \U0001F600\U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467")};
        // 50 rounds of 4 lines, each line ending in CR LF, give the 200 lines counted below.
        for (int i = 0; i < 50; ++i)
            text += lines.join(Crlf) + Crlf;
        Conversion bare = convert();
        // The footer's line count comes from the ink of a footer-only picture, not from the font's
        // pitch.
        const int footerLines = inkedLines(picture(bare), MemoSnapshot(*form_->Memo1));

        form_->Memo1->SetText(text);
        const Conversion c = convert();
        QVERIFY(!c.stamp.isEmpty());
        const QImage image = picture(c);
        const int band = image.height() - TForm1::ExtraHeight;
        const int pitch = QFontMetrics(form_->Memo1->font()).size(0, QStringLiteral("|")).height();
        QVERIFY(!hasInk(image, band, image.height()));
        QVERIFY(hasInk(image, band - pitch, band));
        const MemoSnapshot shown(*form_->Memo1);
        // Taller Chinese lines make the lines' height differ from lineCount × pitch; the picture's
        // line area must match the laid-out height exactly.
        QCOMPARE(shown.linesHeight(), band);
        QCOMPARE(shown.lineCount(), 200 + footerLines);
        QCOMPARE(inkedLines(image, shown), 200 + footerLines);
    }

    // The painted picture is what the text area draws of itself when grown to hold every line.
    void pictureIsWhatTheTextAreaShows() {
        TMemo* memo = form_->Memo1;
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral(
                        "Line %1 with 中文 👍🏽 and a long tail that the text area wraps at "
                        "its width, twice or more, as a user would see it on screen\r\n"
                        "🎉🇨🇳\r\n")
                        .arg(i);
        memo->SetText(text);
        // Colours that differ from the defaults, so a path that dropped either one would show in
        // the comparison.
        memo->SetColor(QColor(250, 240, 200));
        memo->SetFontColor(QColor(20, 60, 120));
        // Takes focus from the text area before it renders itself for the comparison below.
        form_->BitBtn1->setFocus();

        // On a screen of ratio 2 too, device pixel for device pixel.
        const MemoSnapshot snapshot(*memo);
        // On a ratio-2 screen the snapshot must work in device pixels as well.
        const qreal ratio = memo->devicePixelRatioF();
        QCOMPARE(snapshot.scale(), ratio);
        QVERIFY(snapshot.lineCount() >= 80);
        // Heights here are in device pixels, so the fixed band is scaled too.
        const int height = snapshot.linesHeight() + snapshot.scaled(TForm1::ExtraHeight);
        QImage painted(snapshot.width(), height, QImage::Format_RGB32);
        snapshot.paint(painted, 0);

        const int margin = int(memo->document()->documentMargin());
        const int oldHeight = memo->height();
        // Grows the area to hold every line. The logical height is the device height over the
        // ratio, plus the document margin at top and bottom, plus 4 for the frame. At ratio 2 and
        // 3000 device rows, that is 1500 + 2 × margin + 4.
        memo->resize(memo->width(), int(height / ratio) + 2 * margin + 4);
        memo->verticalScrollBar()->setValue(0);
        QImage shown(snapshot.width(), height, QImage::Format_RGB32);
        shown.setDevicePixelRatio(ratio);
        // Rendering starts `margin` pixels down, so the top document margin is skipped just as the
        // painted picture skips it.
        memo->viewport()->render(&shown, QPoint(0, -margin));
        // Puts the area back at its old height before comparing.
        memo->resize(memo->width(), oldHeight);
        shown.setDevicePixelRatio(1);
        QCOMPARE(shown.width(), qRound(memo->viewport()->width() * ratio));
        // Every pixel must be equal, the band below the lines included.
        QVERIFY(painted == shown);
    }

    // Paths go to no shell: a program folder named like a command converts, and runs nothing.
    void oddProgramFolders_data() {
        QTest::addColumn<QString>("name");
        // A shell reading any of these names would create a file called marker, which the test
        // then looks for.
        QTest::newRow("blanks and a tab") << "two  blanks and\ta tab ";
        QTest::newRow("quotes") << "it's \"quoted\"";
        QTest::newRow("command substitution") << "$(touch marker)";
        QTest::newRow("back quotes") << "`touch marker`";
        QTest::newRow("semicolons") << "a; touch marker; #";
        QTest::newRow("pipe and ampersand") << "a | touch marker & b";
        QTest::newRow("new line") << "first\ntouch marker";
        QTest::newRow("wildcards and a dash") << "-rf * ? [a] ~";
        QTest::newRow("non-ASCII") << "文件夹 ü";
    }

    void oddProgramFolders() {
        QFETCH(QString, name);
        // Created by `openMainWindow` under the temporary root; the trailing slash lets Pic be
        // appended directly.
        const QString folder = root_.filePath(name) + QLatin1Char('/');
        form_ = openMainWindow(folder);
        QVERIFY(form_);
        form_->Memo1->SetText(QStringLiteral("Text in an oddly named folder"));
        const Conversion c = convert();
        QVERIFY(!c.stamp.isEmpty());
        // Exactly the picture and its copy, nothing else.
        QCOMPARE(filesIn(folder + "Pic"), QStringList({c.stamp + ".jpg", c.stamp + ".txt"}));
        QVERIFY(!decodeJpeg(folder + "Pic/" + c.stamp + ".jpg").isNull());
        // Every place a relative `touch marker` could have landed, whichever folder a shell had
        // been started in.
        for (const QString& where : {QDir::currentPath(), root_.path(), folder, folder + "Pic"})
            QVERIFY2(!QFileInfo::exists(where + "/marker"), qPrintable(where));
    }

    void matchesReferenceEncoder() {
        form_->Memo1->SetText(QStringLiteral("参考编码器 reference encoder\r\n第二行"));
        form_->Memo1->SetColor(QColor(227, 238, 253));
        const Conversion c = convert();
        QVERIFY(!c.stamp.isEmpty());
        // The same raster the program compresses is painted again here, for an outside encoder to
        // work from.
        const MemoSnapshot snapshot(*form_->Memo1);
        QImage raster(snapshot.width(), snapshot.linesHeight() + TForm1::ExtraHeight,
                      QImage::Format_RGB32);
        snapshot.paint(raster, 0);
        const QString ppm = root_.filePath("reference.ppm");
        QVERIFY(writePpm(raster, ppm));
        QProcess cjpeg;
        // Needs cjpeg on the PATH. It is run at quality 75, baseline, with the float DCT, and must
        // produce the program's file byte for byte.
        cjpeg.start(QStringLiteral("cjpeg"), {"-quality", "75", "-baseline", "-dct", "float", ppm});
        // Waits at QProcess's default of 30 seconds.
        QVERIFY(cjpeg.waitForFinished());
        QCOMPARE(cjpeg.exitCode(), 0);
        const QByteArray reference = cjpeg.readAllStandardOutput();
        QVERIFY(!reference.isEmpty());
        QVERIFY(readFile(pic_ + c.stamp + ".jpg") == reference);
    }

    // The banded path writes the bytes of the one-piece path: a whole raster, copied to 24 bits
    // and compressed at once.
    void bandsMatchOnePiece_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1;
        QTest::newRow("one band") << 6;
        QTest::newRow("a band boundary through a line") << 40;
        // -1 stands for the most lines `MaxDimension` allows, worked out once the pitch is known.
        QTest::newRow("tallest accepted picture") << -1;
    }
    void bandsMatchOnePiece() {
        QFETCH(int, lines);
        TMemo* memo = form_->Memo1;
        const QString line = QStringLiteral("Line 行 gjpqy\r\n");
        memo->SetText(line);
        // The laid-out height of one line serves as the pitch.
        const int pitch = MemoSnapshot(*memo).linesHeight();
        if (lines < 0)
            lines = (JpegWriter::MaxDimension - TForm1::ExtraHeight) / pitch;
        QString text;
        for (int i = 0; i < lines; ++i)
            text += line;
        memo->SetText(text);
        const MemoSnapshot snapshot(*memo);
        const int height = snapshot.linesHeight() + TForm1::ExtraHeight;
        QVERIFY(height <= JpegWriter::MaxDimension);
        // With 40 lines, a 256-row band boundary must fall inside a line, not between two.
        if (lines == 40)
            QVERIFY(256 % pitch != 0 && height > 256);

        QImage whole(snapshot.width(), height, QImage::Format_RGB32);
        snapshot.paint(whole, 0);
        // Converted to 24-bit RGB for the one-piece reference, which goes into `JpegWriter` in a
        // single `writeRows` call.
        whole = whole.convertToFormat(QImage::Format_RGB888);
        JpegWriter writer(whole.width(), whole.height(), JpegWriter::Input::Rgb888);
        writer.writeRows(whole.constBits(), whole.height(), whole.bytesPerLine());
        const QByteArray onePiece = writer.finish();

        // Paints and compresses 256 rows at a time, each band starting at `y0`.
        const QByteArray banded =
            compressInBands(snapshot.width(), height, 256,
                            [&snapshot](QImage& band, int y0) { snapshot.paint(band, y0); });
        QCOMPARE(banded.size(), onePiece.size());
        QVERIFY(banded == onePiece);
    }

    // No conversion replaces a file. Several in one second, or a clock set back onto a pair, take
    // the next second free of both names; whatever else is in the way stays as it was.
    void neverReplaces_data() {
        QTest::addColumn<QList<int>>("clock");     // the clock at each conversion, in s after T
        QTest::addColumn<QStringList>("inTheWay"); // made before, named after s after T
        QTest::addColumn<QList<int>>("named");     // the stamp of each conversion, in s after T
        // Two conversions at second 0: the second takes the next free second, 1.
        QTest::newRow("twice in one second")
            << QList<int>{0, 0} << QStringList() << QList<int>{0, 1};
        QTest::newRow("three times in one second")
            << QList<int>{0, 0, 0} << QStringList() << QList<int>{0, 1, 2};
        // Second 0 is taken by the first conversion, so the third conversion, at clock 0, gets 1.
        QTest::newRow("clock set back onto a pair")
            << QList<int>{0, 3600, 0} << QStringList() << QList<int>{0, 3600, 1};
        // Stamps 0 and 1 have a folder named like the picture, and 2 has a text copy, so a
        // conversion at 0 must go on to 3.
        QTest::newRow("folders and a text copy in the way")
            << QList<int>{0} << QStringList{"0.jpg/", "1.jpg/", "2.txt"} << QList<int>{3};
    }

    void neverReplaces() {
        QFETCH(QList<int>, clock);
        QFETCH(QStringList, inTheWay);
        QFETCH(QList<int>, named);
        const QDateTime t(QDate(2026, 12, 11), QTime(13, 18, 44));
        // Every stamp comes from `timeStamp` of the fixed moment plus `s` seconds.
        const auto stamp = [&](int s) { return timeStamp(t.addSecs(s)); };
        QStringList expected;
        for (const QString& way : inTheWay) {
            // "2.txt" becomes stamp(2) + ".txt", and "0.jpg/" becomes stamp(0) + ".jpg" with the
            // slash dropped.
            const QString name =
                stamp(way.section('.', 0, 0).toInt()) + '.' + way.section('.', 1).remove('/');
            if (way.endsWith('/')) {
                QVERIFY(QDir(pic_).mkdir(name));
            } else {
                QFile file(pic_ + name);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("someone's") == 9);
            }
            expected << name;
        }
        form_->Memo1->SetText(QStringLiteral("每次转换都有自己的文件 Each its own"));
        QStringList confirmed;
        std::vector<QByteArray> pictures, copies;
        for (int s : clock) {
            // The conversion takes its time from this clock, not from the system.
            form_->SetConversionClock([t, s] { return t.addSecs(s); });
            const Conversion c = convert();
            QCOMPARE(c.boxes.size(), size_t(1));
            confirmed << c.stamp;
            // Compressed from the area after the conversion, when it holds the text with its new
            // footer, the same content the saved picture was made from.
            pictures.push_back(picture::compress(*form_->Memo1));
            // The expected copy is the area's text in the locale's code page.
            copies.push_back(codepage::encode(form_->Memo1->Text()));
        }
        for (qsizetype i = 0; i < named.size(); ++i) {
            QCOMPARE(confirmed[i], stamp(named[i]));
            QVERIFY(readFile(pic_ + confirmed[i] + ".jpg") == pictures[i]);
            QVERIFY(readFile(pic_ + confirmed[i] + ".txt") == copies[i]);
            expected << confirmed[i] + ".jpg" << confirmed[i] + ".txt";
        }
        // Text copies that were in the way must still hold their own nine bytes.
        for (const QString& way : inTheWay)
            if (!way.endsWith('/'))
                QCOMPARE(readFile(pic_ + stamp(way.section('.', 0, 0).toInt()) + ".txt"),
                         QByteArray("someone's"));
        expected.sort();
        // The folder holds exactly the things in the way plus each conversion's pair, in sorted
        // order.
        QCOMPARE(filesIn(pic_), expected);
    }

    void lengthLimit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The byte limit is counted in the locale's code page, where one Chinese character takes 3
        // bytes in UTF-8 and 2 otherwise.
        const bool utf8 = codepage::name() == "UTF-8";
        const int han = utf8 ? 3 : 2; // bytes of one Chinese character
        const QChar zhong(0x4E2D);
        // Lines of Chinese, each line break counting two, padded with ASCII to the byte count.
        auto text = [&](int bytes) {
            const QString line = QString(300, zhong) + Crlf;
            QString t;
            int used = 0;
            while (used + 300 * han + 2 <= bytes) {
                t += line;
                used += 300 * han + 2;
            }
            return t + QString(bytes - used, QLatin1Char('a'));
        };
        QTest::newRow("100000 bytes") << text(100000) << true;
        QTest::newRow("100001 bytes") << text(100001) << false;
        // In UTF-8, 33333 characters make 99999 bytes, plus one 'a' makes 100000. With 2 bytes a
        // character, 50000 characters fill it exactly.
        QTest::newRow("Chinese only, at the limit")
            << QString(100000 / han, zhong) + QString(100000 % han, 'a') << true;
        QTest::newRow("Chinese only, one more")
            << QString(100000 / han, zhong) + QString(100000 % han + 1, 'a') << false;
    }

    // A refusal must leave everything as it was: text, label and empty folder. An acceptance
    // writes exactly two files.
    void lengthLimit() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        form_->Memo1->SetText(text);
        const QString label = form_->lbl1->text();
        const Conversion c = convert();
        QCOMPARE(c.boxes.size(), size_t(1));
        if (accepted) {
            QVERIFY2(!c.stamp.isEmpty(), qPrintable(c.boxes[0].text));
            QCOMPARE(filesIn(pic_).size(), 2);
        } else {
            QCOMPARE(c.boxes[0].text, QStringLiteral("Word is too long!"));
            QCOMPARE(c.boxes[0].title, TForm1::Caption);
            QCOMPARE(form_->Memo1->Text(), text);
            QCOMPARE(form_->lbl1->text(), label);
            QVERIFY(filesIn(pic_).isEmpty());
        }
    }

    void faults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");  // a pattern for the stop box's text
        QTest::addColumn<QStringList>("left"); // what the output folder holds afterwards
        // `@FOLDER@` is filled in by `faults()`, since the folder is only known per row. The stamp
        // is matched as 17 digits, dashes or blanks.
        const QString create =
            QStringLiteral("^Cannot create file \"@FOLDER@Pic/[-0-9 ]{17}\\.jpg\"\\. %1\\.$");
        QTest::newRow("picture too tall") << "tall"
                                          << "^JPEG error #41\\.$" << QStringList();
        QTest::newRow("output folder missing")
            << "missing" << create.arg("No such file or directory") << QStringList();
        QTest::newRow("plain file in its place")
            << "file" << create.arg("Not a directory") << QStringList();
        QTest::newRow("picture write cut short") << "short picture"
                                                 << "^Stream write error\\.$" << QStringList();
        // The picture is written before the copy, so a fault at the copy leaves one jpg behind.
        QTest::newRow("text copy write cut short")
            << "short copy"
            << "^Stream write error\\.$" << QStringList{"jpg"};
        QTest::newRow("file system full at the picture")
            << "full picture"
            << "^Stream write error\\.$" << QStringList();
        QTest::newRow("file system full at the text copy")
            << "full copy"
            << "^Stream write error\\.$" << QStringList{"jpg"};
        QTest::newRow("read-only file system")
            << "read-only" << create.arg("Read-only file system") << QStringList();
        // The system's text in the user's language and code page, whole.
        QTest::newRow("no write permission")
            << "permission" << create.arg(permissionDenied()) << QStringList();
    }

    void faults() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QStringList, left);
        // The program folder of this row is only known now.
        message.replace(QStringLiteral("@FOLDER@"), QRegularExpression::escape(folder_));

        QString text = QStringLiteral("Some text\r\nto convert");
        std::unique_ptr<FileSizeLimit> limit;
        std::unique_ptr<TinyFileSystem> mounted;
        std::unique_ptr<WriteRefused> refused;
        // The small file system is mounted over the program folder, hiding what `init()` made
        // there, so Pic must be made again on it.
        if (fault.startsWith("full") || fault == "read-only") {
            // The program folder itself is the small file system.
            mounted = std::make_unique<TinyFileSystem>(folder_, 64);
            if (!mounted->error().isEmpty())
                QSKIP(qPrintable("cannot mount a file system here: " + mounted->error()));
            QVERIFY(QDir().mkpath(pic_));
            if (fault == "read-only")
                QVERIFY(mounted->makeReadOnly());
        }
        if (fault == "tall") {
            // One line more than the 65500-pixel limit holds, in the text area's face.
            form_->Memo1->SetText(QStringLiteral("a"));
            const int pitch = MemoSnapshot(*form_->Memo1).linesHeight();
            QVERIFY(pitch > 0);
            text.clear();
            // One line past what the limit holds, so the writer must refuse the height.
            for (int i = 0; i < (JpegWriter::MaxDimension - TForm1::ExtraHeight) / pitch + 1; ++i)
                text += QStringLiteral("a\r\n");
        } else if (fault == "missing") {
            QVERIFY(QDir(pic_).removeRecursively());
        } else if (fault == "file") {
            QVERIFY(QDir(pic_).removeRecursively());
            QFile plain(folder_ + "Pic");
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else if (fault == "permission") {
            refused = std::make_unique<WriteRefused>(pic_);
            QVERIFY(refused->ok());
        } else if (fault == "short picture") {
            // 2000 bytes is below the size of this text's picture, so its write is cut short.
            limit = std::make_unique<FileSizeLimit>(2000);
        } else if (fault == "full picture") {
            // 200 inked lines make a picture larger than the 64 KB file system.
            text = QString();
            for (int i = 0; i < 200; ++i)
                text += QStringLiteral("Line %1: 中文 and Latin filling the picture with ink\r\n")
                            .arg(i);
        } else if (fault == "short copy" || fault == "full copy") {
            // A long text whose picture is small: tiny letters, white on white.
            QFont tiny = form_->Memo1->font();
            tiny.setPixelSize(2);
            form_->Memo1->setFont(tiny);
            form_->Memo1->SetFontColor(Qt::white);
            // 99000 bytes of copy cannot fit on the 64 KB file system after its picture, and 60000
            // bytes pass the 30000-byte limit. Tiny white letters on white keep the pictures
            // themselves small.
            text = QString(fault == "full copy" ? 99000 : 60000, QLatin1Char('x'));
            if (fault == "short copy")
                limit = std::make_unique<FileSizeLimit>(30000);
        }
        form_->Memo1->SetText(text);
        const int heightBefore = form_->Memo1->height();
        const Conversion c = convert();
        // The size limit and the permission change are lifted before listing, so the listing
        // itself can run.
        limit.reset();
        refused.reset();
        // Listed before unmounting; afterwards the folder would show what lay beneath the mount,
        // not what the conversion left.
        const QStringList leftNames = filesIn(pic_);
        mounted.reset();

        QCOMPARE(c.boxes.size(), size_t(1));
        const SeenBox& box = c.boxes[0];
        // The pattern is applied to the box text; on a mismatch the box text is printed.
        QVERIFY2(QRegularExpression(message).match(box.text).hasMatch(), qPrintable(box.text));
        QCOMPARE(box.title, TForm1::Caption);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, int(QMessageBox::Ok));
        // The text stays, with its footer; the text area is back at its height.
        QCOMPARE(form_->Memo1->Text(), withFooter(text));
        QCOMPARE(form_->Memo1->height(), heightBefore);

        // Hidden names count too: no temporary is left.
        QStringList kinds;
        for (const QString& name : leftNames)
            kinds << QFileInfo(name).suffix();
        QCOMPARE(kinds, left);
    }
};

// Runs every private slot in declaration order, each data row between `init()` and `cleanup()`.
QTEST_MAIN(ConversionTest)
#include "tst_conversion.moc"
