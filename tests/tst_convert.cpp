// The command-line converter as a script runs it: the same JPEG bytes as the real window, its
// streams, batches with failures, usage errors, pages, and odd names.

#include "lib/fonts/fonts.h"
#include "lib/longtext/longtext.h"
#include "lib/look/controls.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <iconv.h>
#include <jpeglib.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace testing;

namespace {

const QString Converter = QStringLiteral(ZORNA_CONVERT);

using Result = ProgramResult;

// Looks a text area can be given, in the window and on the command line alike.
struct Look {
    QColor background, color;
    QString family;
    int size = 0;
    bool bold = false, italic = false;
    int width = 0;

    QStringList options() const {
        QStringList o;
        if (background.isValid())
            o << "--background" << background.name();
        if (color.isValid())
            o << "--color" << color.name();
        if (!family.isEmpty())
            o << "--font" << family;
        if (size)
            o << "--size" << QString::number(size);
        if (bold)
            o << "--bold";
        if (italic)
            o << "--italic";
        if (width)
            o << "--width" << QString::number(width);
        return o;
    }
    // What the window's font and colour choosers leave in the text area.
    void giveTo(TMemo& memo) const {
        if (background.isValid())
            memo.SetColor(background);
        if (color.isValid())
            memo.SetFontColor(color);
        if (!family.isEmpty() || size || bold || italic) {
            QFont font(family.isEmpty() ? QStringLiteral("Tahoma") : family);
            font.setPixelSize(size ? size : 14);
            font.setBold(bold);
            font.setItalic(italic);
            memo.setFont(withChineseFallback(font));
        }
        if (width)
            memo.resize(TMemo::outerWidthFor(width), memo.height());
    }
};

// A text area off screen, set up as the converter sets up its own, holding text.
void holdLikeTheConverter(TMemo& memo, const QString& text) {
    textarea::setUpOffscreen(memo, textarea::defaultFont());
    memo.SetText(text);
}

// The converter's text area at start holding text: the picture rows of its lines, and how many
// lines it wraps them into.
std::pair<int, int> laidOut(const QString& text) {
    TMemo memo;
    holdLikeTheConverter(memo, text);
    const MemoSnapshot snapshot(memo);
    return {snapshot.linesHeight(), snapshot.lineCount()};
}

const QString Prose = QStringLiteral(
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\r\n"
    "Latin words among the Chinese, 123 and punctuation: ;,.!?\r\n"
    "\r\n"
    "一段很长的文字，长到文字框必须把它折成好几行才能显示出来，而图片也要在同样的地方折行，"
    "不多也不少，一个字都不能丢，标点符号也要放在同样的位置上。再加一句，让它更长一些。");

// Text that every encoding of the tables can hold, BIG5 included: Traditional forms.
const QString Traditional = QStringLiteral("春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。\r\n"
                                           "Latin words among them, 123 and ;,.!?\r\n");

// The text in an encoding as iconv writes it, as an editor would save it.
QByteArray inEncoding(const QString& text, const char* encoding) {
    const iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == iconv_t(-1))
        return {};
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
    const bool whole = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    out.resize(dst - out.data());
    return whole ? out : QByteArray();
}

} // namespace
Q_DECLARE_METATYPE(Look)

class ConvertTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString work_; // a fresh folder per test, the converter's working folder
    int run_ = 0;

    Result convert(const QStringList& args, const QByteArray& input = {},
                   const QString& program = Converter, const std::function<void()>& inChild = {}) {
        // No display and no platform chosen: the converter goes offscreen by itself. Settings
        // would land in these folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", root_.filePath("home"));
        env.insert("XDG_CONFIG_HOME", root_.filePath("config"));
        return runProgram(program, args, work_, input, env, inChild);
    }

    QString file(const QString& name) const { return QDir(work_).filePath(name); }

    void writeBytes(const QString& name, const QByteArray& bytes) {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    void writeText(const QString& name, const QString& text) {
        QVERIFY(testing::writeText(file(name), text));
    }

    // The window's conversion of text in look: the picture and the text copy.
    std::pair<QByteArray, QString> convertInWindow(const QString& text, const Look& look) {
        const QString folder = root_.filePath(QStringLiteral("window %1/").arg(++run_));
        auto form = openMainWindow(folder);
        if (!form)
            return {};
        form->Memo1->SetText(text);
        look.giveTo(*form->Memo1);
        QString stamp;
        whileClosingModals([&] { QTest::mouseClick(form->BitBtn1, Qt::LeftButton); },
                           [&](QWidget* modal) {
                               if (auto* box = qobject_cast<QMessageBox*>(modal))
                                   stamp = savedStamp(box->text());
                               modal->close();
                           });
        const QString base = folder + QStringLiteral("Pic/") + stamp;
        return {readFile(base + ".jpg"), base + ".txt"};
    }

private slots:
    void initTestCase() {
        startLikeTheProgram();
        QVERIFY(root_.isValid());
        QVERIFY(QFileInfo(Converter).isExecutable());
    }

    void init() {
        work_ = root_.filePath(QStringLiteral("work %1").arg(++run_));
        QVERIFY(QDir().mkpath(work_));
    }

    void cleanup() {
        // Nothing of the converter's own anywhere: no settings, no output folder.
        QVERIFY(filesIn(root_.filePath("config")).isEmpty());
        QVERIFY(!QFileInfo::exists(file("Pic")));
        QVERIFY(!QFileInfo::exists(QFileInfo(Converter).path() + "/Pic"));
    }

    // The text as typed gives the window's picture; the window's text copy, without a second
    // footer, gives it again; so does a page made for a platform at the window's ratio.
    void sameAsTheWindow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Look>("look");
        QTest::newRow("prose") << Prose << Look{};
        QTest::newRow("picture written in pieces") << Prose.repeated(40) << Look{};
        QTest::newRow("ends with line break") << "第一行\r\n第二行\r\n" << Look{};
        QTest::newRow("empty") << QString() << Look{};
        QTest::newRow("colours") << Prose << Look{QColor(0x20, 0x30, 0x40), QColor(Qt::yellow), {}};
        QTest::newRow("font") << Prose << Look{{}, {}, "DejaVu Serif", 20, true, true};
        QTest::newRow("width") << Prose << Look{{}, {}, {}, 0, false, false, 300};
        // Characters glibc's GB18030 cannot read back, which the code page maps itself.
        QTest::newRow("GB18030 2022 mappings")
            << QString::fromUcs4(U"\uE78D\uE81E\uE816 \U00020087 文字") << Look{};
        QTest::newRow("emoji") << QString::fromUcs4(U"中文 and Latin \U0001F600\r\n"
                                                    U"\U0001F468\u200D\U0001F469\u200D\U0001F467 "
                                                    U"汉字 \u2764\uFE0F \U0001F44D\U0001F3FD 完")
                               << Look{};
    }

    void sameAsTheWindow() {
        QFETCH(QString, text);
        QFETCH(Look, look);
        const auto [window, copy] = convertInWindow(text, look);
        QVERIFY(!decodeJpeg(copy.left(copy.size() - 4) + ".jpg").isNull());
        if (look.width)
            QCOMPARE(decodeJpeg(copy.left(copy.size() - 4) + ".jpg").width(), look.width);

        writeText("post.txt", text);
        if (codepage::name() != "UTF-8" && !text.isEmpty()) // the locale's code page is read
            QVERIFY(readFile(file("post.txt")) != text.toUtf8());
        Result r = convert(look.options() << "post.txt");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray());
        QVERIFY(readFile(file("post.jpg")) == window);

        r = convert(look.options() << "--no-footer"
                                   << "-o"
                                   << "again.jpg" << copy);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QVERIFY(readFile(file("again.jpg")) == window);

        // Made for a platform at the window's ratio, a text of one page is the window's picture.
        QVERIFY(QDir(work_).mkdir("pages"));
        r = convert(look.options() << "--for"
                                   << "mastodon"
                                   << "--scale"
                                   << "1"
                                   << "-d"
                                   << "pages"
                                   << "post.txt");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(filesIn(file("pages")), QStringList{"post-1.jpg"});
        QVERIFY(readFile(file("pages/post-1.jpg")) == window);
        QCOMPARE(filesIn(work_), QStringList({"again.jpg", "pages", "post.jpg", "post.txt"}));
    }

    void standardStreams_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("fromInput");
        QTest::addColumn<QString>("written"); // empty: standard output
        QTest::newRow("no FILE") << QStringList{} << true << "";
        QTest::newRow("dash") << QStringList{"-"} << true << "";
        QTest::newRow("-o -") << QStringList{"-o", "-", "in.txt"} << false << "";
        QTest::newRow("input to file") << QStringList{"-o", "out.jpg"} << true << "out.jpg";
    }

    void standardStreams() {
        QFETCH(QStringList, args);
        QFETCH(bool, fromInput);
        QFETCH(QString, written);
        writeText("in.txt", Prose);
        QCOMPARE(convert({"in.txt"}).exitCode, 0);
        const QByteArray reference = readFile(file("in.jpg"));
        QVERIFY(!reference.isEmpty());
        QFile::remove(file("in.jpg"));

        const Result r = convert(args, fromInput ? codepage::encode(Prose) : QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QVERIFY((written.isEmpty() ? r.out : readFile(file(written))) == reference);
        QCOMPARE(filesIn(work_),
                 written.isEmpty() ? QStringList{"in.txt"} : QStringList({"in.txt", written}));
    }

    // A batch in one process or in several says the same, in the inputs' order.
    static void addJobs() {
        QTest::addColumn<QString>("jobs");
        QTest::newRow("one process") << QStringLiteral("1");
        QTest::newRow("three processes") << QStringLiteral("3");
    }

    // Every file is tried; each failure is one line in the window's words.
    // A text that cannot be read, or whose picture cannot be saved (saved while the next text is
    // converted), is reported under its own name, in order; the others are converted.
    void batchGoesOn_data() { addJobs(); }
    void batchGoesOn() {
        QFETCH(QString, jobs);
        writeText("a.txt", QStringLiteral("第一篇"));
        writeText("b.txt", QStringLiteral("第二篇"));
        writeText("c.txt", QStringLiteral("第三篇"));
        QVERIFY(QDir(work_).mkdir("folder.txt")); // unreadable as a text, even for root
        QVERIFY(QDir(work_).mkdir("c.jpg"));      // in the way of c.txt's picture
        const Result r =
            convert({"-j", jobs, "a.txt", "missing.txt", "folder.txt", "c.txt", "b.txt"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromLocal8Bit(r.err),
                 QStringLiteral("missing.txt: Cannot open file \"missing.txt\". No such file or "
                                "directory.\n"
                                "folder.txt: Cannot open file \"folder.txt\". Is a directory.\n"
                                "c.txt: Cannot create file \"c.jpg\". Is a directory.\n"));
        QCOMPARE(filesIn(work_),
                 QStringList({"a.jpg", "a.txt", "b.jpg", "b.txt", "c.jpg", "c.txt", "folder.txt"}));
        QVERIFY(filesIn(file("c.jpg")).isEmpty());
        QVERIFY(!decodeJpeg(file("a.jpg")).isNull());
        QVERIFY(!decodeJpeg(file("b.jpg")).isNull());
    }

    // A text's picture in a batch is its picture alone: the glyphs of the texts before it, drawn
    // again at other sub-pixel positions, change nothing. After a comma, a W and an m, the
    // prose's first line starts a quarter of a pixel further each time in Tahoma at 14 pixels.
    void batchAsAlone_data() {
        QTest::addColumn<QStringList>("look");
        QTest::newRow("ratio 1") << QStringList{};
        QTest::newRow("ratio 2") << QStringList{"--scale", "2"};
    }
    void batchAsAlone() {
        QFETCH(QStringList, look);
        const QStringList names{"a.txt", "b.txt", "c.txt"};
        const QStringList before{",", "W", "m"};
        for (qsizetype i = 0; i < names.size(); ++i)
            writeText(names[i], before[i] + Prose);
        QVERIFY(QDir(work_).mkdir("batch"));
        QCOMPARE(convert(QStringList{"-j", "1", "-d", "batch"} + look + names).exitCode, 0);
        for (const QString& name : names) {
            const QString picture = QString(name).replace(".txt", ".jpg");
            QCOMPARE(convert(QStringList{"-o", picture} + look + QStringList{name}).exitCode, 0);
            QCOMPARE(readFile(file("batch/" + picture)), readFile(file(picture)));
        }
    }

    // An output never replaces its input, nor another output of the same run, whichever
    // processes convert them.
    void outputsKeepTheirInputs_data() { addJobs(); }
    void outputsKeepTheirInputs() {
        QFETCH(QString, jobs);
        const QByteArray text = codepage::encode(QStringLiteral("原文"));
        for (const char* name : {"poem.jpg", "poem.txt", "poem.md"}) {
            QFile f(file(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const Result r = convert({"-j", jobs, "poem.jpg", "poem.txt", "poem.md"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromLocal8Bit(r.err),
                 QStringLiteral("poem.jpg: Cannot create file \"poem.jpg\". It is the text being "
                                "converted.\n"
                                "poem.md: Cannot create file \"poem.jpg\". Another text of this "
                                "run was converted to it.\n"));
        QVERIFY(!decodeJpeg(file("poem.jpg")).isNull()); // poem.txt's picture
        QCOMPARE(readFile(file("poem.md")), text);
    }

    // Interrupted (Ctrl+C at a terminal, or a SIGINT to the converter alone), a batch leaves
    // whole pictures only, no temporary, and no process of its own behind.
    void interruptedLeavesNothingHalf_data() { addJobs(); }
    void interruptedLeavesNothingHalf() {
        QFETCH(QString, jobs);
        constexpr int Texts = 24;
        QStringList args{"-j", jobs, "--scale", "2"};
        for (int i = 0; i < Texts; ++i) {
            const QString name = QStringLiteral("t%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            writeText(name, Prose.repeated(60));
            args << name;
        }
        QProcess p;
        p.setWorkingDirectory(work_);
        p.start(Converter, args);
        QVERIFY(p.waitForStarted());
        const auto pictures = [&] { return filesIn(work_).filter(QStringLiteral(".jpg")); };
        // Stopped while a picture is being written, once one is whole. A picture's temporary
        // lasts only while it is written and flushed, which looking now and then may miss on a
        // fast disk: half-way through the batch, it is stopped wherever it is.
        QElapsedTimer waited;
        waited.start();
        const auto writing = [&] {
            return !filesIn(work_).filter(QStringLiteral(".zorna-")).isEmpty();
        };
        while (!(pictures().size() && (writing() || pictures().size() >= Texts / 2)))
            QVERIFY(p.state() == QProcess::Running && waited.elapsed() < 60000);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(pictures().size() < Texts);
        for (const QString& name : filesIn(work_)) {
            QVERIFY2(name.startsWith(QLatin1Char('t')), qPrintable(name)); // no temporary
            if (name.endsWith(QLatin1String(".jpg")))
                QVERIFY2(jpegIsWhole(file(name)), qPrintable(name));
        }
        // The workers have ended with the converter: nothing more appears.
        const QStringList left = filesIn(work_);
        QTest::qWait(300);
        QCOMPARE(filesIn(work_), left);
    }

    // An old picture is replaced once the new one is whole; a picture that cannot be written
    // leaves nothing behind and touches nothing else, even when its first pieces were written
    // (a picture of 669 KB is written as it is compressed, 256 KB at a time).
    void replacesOnlyWhole_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("repeats"); // of the prose; none: a short post
        QTest::addColumn<int>("limit");   // on a file's size, in bytes; 0: none
        QTest::addColumn<QString>("error");
        QTest::newRow("old picture") << QStringList{"post.txt"} << 0 << 0 << QString();
        QTest::newRow("old picture, written in pieces")
            << QStringList{"post.txt"} << 40 << 0 << QString();
        QTest::newRow("no such folder")
            << QStringList{"-d", "missing", "post.txt"} << 0 << 0
            << "post.txt: Cannot create file \"missing/post.jpg\". No such file or directory.\n";
        QTest::newRow("file size limit after the first pieces")
            << QStringList{"post.txt"} << 40 << 600000 << "post.txt: Stream write error.\n";
    }

    void replacesOnlyWhole() {
        QFETCH(QStringList, args);
        QFETCH(int, repeats);
        QFETCH(int, limit);
        QFETCH(QString, error);
        writeText("post.txt", repeats ? Prose.repeated(repeats) : QStringLiteral("新的一篇"));
        QFile old(file("post.jpg"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an old picture");
        old.close();
        const Result r = convert(args, {}, Converter, [limit] {
            if (limit) {
                const rlimit most{rlim_t(limit), rlim_t(limit)};
                ::setrlimit(RLIMIT_FSIZE, &most);
            }
        });
        QCOMPARE(r.exitCode, error.isEmpty() ? 0 : 1);
        QCOMPARE(QString::fromLocal8Bit(r.err), error);
        if (error.isEmpty())
            QVERIFY(!decodeJpeg(file("post.jpg")).isNull());
        else
            QCOMPARE(readFile(file("post.jpg")), QByteArray("an old picture"));
        QCOMPARE(filesIn(work_), QStringList({"post.jpg", "post.txt"})); // no temporaries
    }

    // The system's text in the user's language, printed in the terminal's code page, whole.
    void systemTextWhole() {
        writeText("x.txt", QStringLiteral("文字"));
        QVERIFY(QDir(work_).mkdir("ro"));
        QVERIFY(QFile::setPermissions(file("ro"), QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        // Root, whom permission bits do not stop, converts as nobody, from a copy nobody can
        // reach wherever the build folder is.
        QTemporaryDir bin;
        const QString copy = bin.filePath("zorna-convert");
        QVERIFY(QFile::setPermissions(
            bin.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::copy(Converter, copy));
        const Result r = convert({"-d", "ro", "x.txt"}, {}, copy, [] {
            if (::getuid() == 0 && ::setuid(65534) != 0)
                ::_exit(99);
        });
        QCOMPARE(r.exitCode, 1);
        const QString expected =
            QStringLiteral("x.txt: Cannot create file \"ro/x.jpg\". %1.\n").arg(permissionDenied());
        QCOMPARE(r.err, codepage::encode(expected));
        QVERIFY(filesIn(file("ro")).isEmpty());
    }

    // A text saved with a byte-order mark, or in an encoding named, gives the picture of the same
    // text in the code page.
    void readsWhatEditorsSave_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("args");
        const QByteArray utf8 = inEncoding(Traditional, "UTF-8");
        QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + utf8 << QStringList();
        QTest::newRow("UTF-8 named") << utf8 << QStringList{"--encoding", "UTF-8"};
        QTest::newRow("UTF-16 LE with mark")
            << "\xFF\xFE" + inEncoding(Traditional, "UTF-16LE") << QStringList();
        QTest::newRow("UTF-16 BE with mark")
            << "\xFE\xFF" + inEncoding(Traditional, "UTF-16BE") << QStringList();
        QTest::newRow("UTF-16 LE named")
            << inEncoding(Traditional, "UTF-16LE") << QStringList{"--encoding", "UTF-16LE"};
        QTest::newRow("UTF-32 BE with mark")
            << QByteArray("\0\0\xFE\xFF", 4) + inEncoding(Traditional, "UTF-32BE") << QStringList();
        QTest::newRow("UTF-32 LE with mark")
            << QByteArray("\xFF\xFE\0\0", 4) + inEncoding(Traditional, "UTF-32LE") << QStringList();
        QTest::newRow("GB18030 named")
            << inEncoding(Traditional, "GB18030") << QStringList{"--encoding", "GB18030"};
        QTest::newRow("BIG5 named")
            << inEncoding(Traditional, "BIG5") << QStringList{"--encoding", "big5"};
    }

    void readsWhatEditorsSave() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, args);
        writeText("plain.txt", Traditional);
        QCOMPARE(convert({"plain.txt"}).exitCode, 0);
        const QByteArray reference = readFile(file("plain.jpg"));
        QVERIFY(!reference.isEmpty());

        QVERIFY(bytes.size() > 40); // iconv wrote it whole
        writeBytes("saved.txt", bytes);
        const Result r = convert(args << "saved.txt");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QVERIFY(readFile(file("saved.jpg")) == reference);
    }

    // Bytes not valid in the encoding are refused with where they are; nothing is written.
    void invalidBytesRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("at");
        QTest::newRow("code page")
            << QByteArray("ab\xFF") << QStringList() << QString::fromLatin1(codepage::name()) << 3;
        QTest::newRow("UTF-8 with mark, cut short") << QByteArray("\xEF\xBB\xBF"
                                                                  "ab\xE4\xB8")
                                                    << QStringList() << "UTF-8" << 6;
        QTest::newRow("UTF-16 LE with mark, odd length") << QByteArray("\xFF\xFE"
                                                                       "a\0b",
                                                                       5)
                                                         << QStringList() << "UTF-16LE" << 5;
        QTest::newRow("GB18030 named") << QByteArray("\xD6\xD0\xFF\xD6\xD0")
                                       << QStringList{"--encoding", "GB18030"} << "GB18030" << 3;
    }

    void invalidBytesRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, args);
        QFETCH(QString, encoding);
        QFETCH(int, at);
        writeBytes("bad.txt", bytes);
        const Result r = convert(args << "bad.txt");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromLocal8Bit(r.err),
                 QStringLiteral("bad.txt: not valid %1 at byte %2 (try --encoding)\n")
                     .arg(encoding)
                     .arg(at));
        QCOMPARE(filesIn(work_), QStringList{"bad.txt"});
    }

    // A face that is not installed: one warning naming the face drawn instead, and the picture
    // as that face gives it.
    void missingFontWarned() {
        writeText("post.txt", Prose);
        Result r = convert({"--font", "No Such Font", "post.txt"});
        QCOMPARE(r.exitCode, 0);
        const QString warning = QString::fromLocal8Bit(r.err);
        const QString start = QStringLiteral("zorna-convert: warning: font 'No Such Font' is not "
                                             "installed; '");
        const QString end = QStringLiteral("' is used instead\n");
        QVERIFY2(warning.startsWith(start) && warning.endsWith(end) && warning.count('\n') == 1,
                 qPrintable(warning));
        const QString used = warning.mid(start.size(), warning.size() - start.size() - end.size());
        QVERIFY(QFontDatabase::hasFamily(used));
        const QByteArray picture = readFile(file("post.jpg"));

        r = convert({"--font", used, "-o", "named.jpg", "post.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QVERIFY(readFile(file("named.jpg")) == picture);
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "in.txt"};
        QTest::newRow("size not a number") << QStringList{"--size", "big", "in.txt"};
        QTest::newRow("width zero") << QStringList{"--width", "0", "in.txt"};
        QTest::newRow("page without room") << QStringList{"--page-height", "130", "in.txt"};
        QTest::newRow("page without room at scale 2")
            << QStringList{"--scale", "2", "--page-height", "260", "in.txt"};
        QTest::newRow("scale below 1") << QStringList{"--scale", "0.5", "in.txt"};
        QTest::newRow("scale above 4") << QStringList{"--scale", "4.5", "in.txt"};
        QTest::newRow("scale not a number") << QStringList{"--scale", "nan", "in.txt"};
        QTest::newRow("quality 0") << QStringList{"--quality", "0", "in.txt"};
        QTest::newRow("quality of a PNG")
            << QStringList{"--quality", "90", "-o", "x.png", "in.txt"};
        QTest::newRow("no such format") << QStringList{"--format", "gif", "in.txt"};
        QTest::newRow("no such colour") << QStringList{"--color", "notacolour", "in.txt"};
        QTest::newRow("no such encoding") << QStringList{"--encoding", "NO-SUCH", "in.txt"};
        QTest::newRow("one output, two inputs") << QStringList{"-o", "x.jpg", "in.txt", "in.txt"};
        QTest::newRow("value missing") << QStringList{"in.txt", "--background"};
    }

    void usageErrors() {
        QFETCH(QStringList, args);
        writeText("in.txt", QStringLiteral("文字"));
        const Result r = convert(args);
        QCOMPARE(r.exitCode, 2);
        const QStringList lines = QString::fromLocal8Bit(r.err).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("zorna-convert: "), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Try 'zorna-convert --help' for more information."));
        QCOMPARE(filesIn(work_), QStringList{"in.txt"});
    }

    // Every line at the pitch of the text area's font, whichever face draws it, and the same
    // picture on an English desktop as on a Chinese one: fontconfig orders the Chinese faces by
    // the desktop's language, and names them in it. Each line's band of the picture, at a
    // multiple of the pitch, is the picture of that line alone.
    void evenLinesInEveryLocale() {
        // Without the program's own Tahoma, fontconfig's substitute for it follows the desktop's
        // language, and so do the Latin glyphs.
        if (QFontInfo(tahoma(14)).family() != QLatin1String("Tahoma"))
            QSKIP("needs Tahoma (fonts-wine)");
        const QStringList lines = {"中文汉字测试", "ABC Latin", "中文 and Latin 😀",
                                   "😀🎉👍",          "",          "汉字 👨‍👩‍👧 完"};
        const int pitch = laidOut(QStringLiteral("ABC")).first;
        QVERIFY(pitch > 0);
        const QByteArray locale = qgetenv("LC_ALL");
        const QByteArray fonts = qgetenv("FONTCONFIG_FILE");
        const auto back = qScopeGuard([&] {
            qputenv("LC_ALL", locale);
            qputenv("FONTCONFIG_FILE", fonts);
        });
        qputenv("FONTCONFIG_FILE", ZORNA_FONTS_CJK);
        const auto png = [&](const QString& name, const QString& text, const char* where) {
            qputenv("LC_ALL", where);
            writeBytes(name + ".txt", text.toUtf8());
            const Result r =
                convert({"--encoding", "UTF-8", "--no-footer", "--format", "png", name + ".txt"});
            return r.exitCode == 0 ? readFile(file(name + ".png")) : QByteArray();
        };

        const QByteArray english = png("mixed", lines.join("\r\n"), "C.UTF-8");
        QVERIFY(!english.isEmpty());
        for (const char* where : {"zh_CN.UTF-8", "zh_CN.GBK"})
            QVERIFY2(png("mixed", lines.join("\r\n"), where) == english, where);
        const QImage picture = QImage::fromData(english);
        QCOMPARE(picture.height(), int(lines.size()) * pitch + picture::ExtraHeight);
        for (int i = 0; i < lines.size(); ++i) {
            const QImage alone = QImage::fromData(png("alone", lines[i], "zh_CN.UTF-8"));
            QVERIFY2(picture.copy(0, i * pitch, picture.width(), pitch) ==
                         alone.copy(0, 0, alone.width(), pitch),
                     qPrintable(lines[i]));
        }
    }

    // A text too tall for one JPEG: refused whole, or cut into pages of whole lines.
    void tooTall() {
        QString text;
        // One line more than the 65500-pixel limit holds, in the face the converter draws with.
        const int linePitch = laidOut(QStringLiteral("line 1")).first;
        QVERIFY(linePitch > 0);
        const int Lines = (JpegWriter::MaxDimension - picture::ExtraHeight) / linePitch + 1;
        for (int i = 1; i <= Lines; ++i)
            text += QStringLiteral("line %1\r\n").arg(i);
        writeText("tall.txt", text);
        Result r = convert({"--no-footer", "tall.txt"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("tall.txt: JPEG error #41.\n"));
        QCOMPARE(filesIn(work_), QStringList{"tall.txt"});

        constexpr int PageHeight = 5000;
        r = convert({"--no-footer", "--page-height", QString::number(PageHeight), "tall.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        const QStringList names = filesIn(work_);
        int lines = 0;
        int pitch = 0;
        const int pages = int(names.size()) - 1;
        QVERIFY(pages > 1);
        for (int page = 1; page <= pages; ++page) {
            const QString name = QStringLiteral("tall-%1.jpg").arg(page);
            QVERIFY2(names.contains(name), qPrintable(name));
            const QImage image = decodeJpeg(file(name));
            QVERIFY(image.height() <= PageHeight);
            const int band = image.height() - picture::ExtraHeight;
            QVERIFY(hasInk(image, band, image.height())); // its number
            const int shown = inkBands(image, band);
            QVERIFY(hasInk(image, 0, 4)); // starts with a line, not a remnant
            if (!pitch)
                pitch = band / shown;
            QCOMPARE(band, shown * pitch);
            if (page < pages) // as many whole lines as fit
                QVERIFY(image.height() + pitch > PageHeight);
            lines += shown;
        }
        QCOMPARE(lines, Lines);
    }

    // Whatever a script hands over: converted at a cost in proportion to it, or refused with
    // one line before anything is laid out or written.
    void hostileInput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("error"); // empty: converted
        const QStringList pages{"--page-height", "20000"};
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("line without break points")
            << QByteArray(120000, 'a') << pages << QByteArray();
        QTest::newRow("combining marks")
            << codepage::encode(u'e' + QString(2000, QChar(0x301))) << pages << QByteArray();
        QTest::newRow("emoji families")
            << codepage::encode(family.repeated(400)) << pages << QByteArray();
        QTest::newRow("lines ended by CR")
            << QByteArray("line\r").repeated(3000) << pages << QByteArray();
        QTest::newRow("NUL bytes")
            << QByteArray(5000, '\0') << QStringList() << QByteArray("in.txt: not a text file\n");
        QTest::newRow("text after a NUL")
            << QByteArray("text\0text", 9) << pages << QByteArray("in.txt: not a text file\n");
        // More lines of 'a' than the limit holds, however the converter's face wraps them.
        const auto [pitch, wrapped] = laidOut(QString(1000, u'a'));
        // At most this many to a line: all lines but the last are full.
        QVERIFY(wrapped > 1);
        const int perLine = 1000 / (wrapped - 1) + 1;
        const int tooMany = (JpegWriter::MaxDimension / (pitch / wrapped) + 1) * perLine;
        QTest::newRow("too tall without pages")
            << QByteArray(tooMany, 'a') << QStringList() << QByteArray("in.txt: JPEG error #41.\n");
    }

    void hostileInput() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, error);
        QFile in(file("in.txt"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes);
        in.close();
        const Result r = convert(options << "in.txt");
        QCOMPARE(r.err, error);
        QCOMPARE(r.exitCode, error.isEmpty() ? 0 : 1);
        const QStringList names = filesIn(work_);
        if (!error.isEmpty())
            QCOMPARE(names, QStringList{"in.txt"});
        for (const QString& name : names)
            if (name != "in.txt")
                QVERIFY2(!decodeJpeg(file(name)).isNull(), qPrintable(name));
        QVERIFY(names.size() > 1 || !error.isEmpty());
    }

    // Past the limit a text is refused whole, without being read whole.
    void tooLarge() {
        QFile in(file("huge.txt"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        QVERIFY(in.resize(64 * 1024 * 1024 + 1)); // a hole: no disk taken
        in.close();
        const Result r = convert({"--page-height", "20000", "huge.txt"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("huge.txt: larger than 64 MB, the most a text may be\n"));
        QCOMPARE(filesIn(work_), QStringList{"huge.txt"});
    }

    // Long paragraphs cut where the text area wraps them give the same picture.
    void cutAtWrapsKeepsThePicture_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("without break points") << QString(5000, u'a') << true;
        QTest::newRow("a long word in prose")
            << QString(Prose).replace("\r\n", "\n") + QString(3000, u'x') +
                   QString(Prose).replace("\r\n", "\n").repeated(20)
            << true;
        QTest::newRow("Chinese") << QStringLiteral("春眠不觉晓，处处闻啼鸟。").repeated(300)
                                 << true;
        QTest::newRow("emoji")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 a").repeated(400) << true;
        QTest::newRow("one cluster") << u'e' + QString(3000, QChar(0x301)) << false;
        // With right-to-left text, a paragraph is cut only when a line would look far for the
        // end of its word, and only inside a word, before a letter of its direction that
        // nothing joins.
        QTest::newRow("Hebrew in words") << QStringLiteral("שלום עולם ").repeated(300) << false;
        QTest::newRow("Hebrew without spaces") << QStringLiteral("שלוםעולם").repeated(400) << true;
        QTest::newRow("Hebrew in words, then without spaces")
            << QStringLiteral("שלום עולם. ").repeated(50) + QStringLiteral("שלוםעולם").repeated(400)
            << true;
        // Letters that join nothing after them, and one that does.
        QTest::newRow("Arabic without spaces")
            << QStringLiteral("داروردةكتاب").repeated(300) << true;
        QTest::newRow("Arabic in words, then without spaces")
            << QStringLiteral("مرحبا بالعالم (123) كتاب ١٢٣، word 4.5 نص عربي. ").repeated(40) +
                   QStringLiteral("داروردةكتاب").repeated(200)
            << true;
        QTest::newRow("Arabic digits start every line")
            << QStringLiteral("داروردة(123)،١٢٣word4.5").repeated(150) << false;
        QTest::newRow("Arabic letters all joined") << QStringLiteral("ببب").repeated(1000) << false;
        QTest::newRow("Hebrew and digits in a left-to-right line")
            << QStringLiteral("textשלום(12)more,עולם3").repeated(150) << true;
        QTest::newRow("Arabic digits in a left-to-right line")
            << QStringLiteral("page١٢٣-٤٥٦ofthebook,").repeated(200) << true;
        QTest::newRow("an isolate")
            << QStringLiteral("\u2067שלוםעולם\u2069text").repeated(200) << false;
    }

    void cutAtWrapsKeepsThePicture() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        TMemo memo;
        holdLikeTheConverter(memo, text);
        const QByteArray whole = picture::compress(memo);
        const QString pieces = longtext::cutAtWraps(memo, text);
        QCOMPARE(pieces.count(u'\n') > text.count(u'\n'), cut);
        QCOMPARE(QString(pieces).remove(u'\n'), QString(text).remove(u'\n'));
        memo.SetText(pieces);
        QVERIFY(picture::compress(memo) == whole);
    }

    // Glyphs are rendered ahead into Qt's caches, each hinted once; the picture is the one Qt
    // gives when it renders every glyph itself, with its cache off.
    void glyphsAsQtRendersThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("options");
        QString fractions; // Han glyphs after Latin runs of every width: at every sub-pixel place
        for (int i = 1; i <= 16; ++i)
            fractions += QString(i, QLatin1Char('a' + i % 26)) + QStringLiteral("汉字测试，") +
                         QString(i, QLatin1Char('1')) + QStringLiteral("文本。\r\n");
        QTest::newRow("prose") << Prose << QStringList();
        QTest::newRow("every sub-pixel place") << fractions << QStringList();
        QTest::newRow("bold") << fractions << QStringList{"--bold"};
        QTest::newRow("large") << Prose << QStringList{"--size", "40"};
        // Unhinted through a scale, each glyph loaded once for all its places.
        QTest::newRow("every sub-pixel place at scale 2")
            << fractions << QStringList{"--scale", "2"};
        QTest::newRow("every sub-pixel place at scale 1.5")
            << fractions << QStringList{"--scale", "1.5"};
        QTest::newRow("bold at scale 2") << fractions << QStringList{"--bold", "--scale", "2"};
        QTest::newRow("large at scale 2") << Prose << QStringList{"--size", "40", "--scale", "2"};
        // Emoji metrics kept while shaping, and lines shaped before they are drawn: among text,
        // and one paragraph of them long enough to be cut, at both ratios.
        const QStringList sequences = {
            QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
            QStringLiteral("\U0001F600"), QStringLiteral("\u2764\uFE0F"),
            QStringLiteral("\U0001F1E8\U0001F1F3"), QStringLiteral("\U0001F44D\U0001F3FD")};
        QString emoji;
        for (qsizetype i = 0; i * 20 < Prose.size(); ++i)
            emoji += Prose.mid(i * 20, 20) + sequences[i % sequences.size()];
        emoji += QLatin1Char('\n') + sequences.join(QString()).repeated(300);
        QTest::newRow("emoji") << emoji << QStringList();
        QTest::newRow("emoji at scale 2") << emoji << QStringList{"--scale", "2"};
    }

    void glyphsAsQtRendersThem() {
        QFETCH(QString, text);
        QFETCH(QStringList, options);
        writeText("post.txt", text);
        qputenv("QT_NO_FT_CACHE", "1");
        const Result reference = convert(options + QStringList{"-o", "reference.jpg", "post.txt"});
        qunsetenv("QT_NO_FT_CACHE");
        QCOMPARE(reference.exitCode, 0);
        const Result r = convert(options + QStringList{"post.txt"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(readFile(file("post.jpg")) == readFile(file("reference.jpg")));
    }

    // PNG: the raster the JPEG is made from, without loss, and named by its output or asked for.
    void png() {
        writeText("post.txt", Prose);
        const QStringList colours = {"--background", "#203050", "--color", "#c81e64"};
        QCOMPARE(convert(QStringList(colours) << "post.txt").exitCode, 0);
        QCOMPARE(convert(QStringList(colours) << "--format"
                                              << "png"
                                              << "post.txt")
                     .exitCode,
                 0);
        QCOMPARE(convert(QStringList(colours) << "-o"
                                              << "named.png"
                                              << "post.txt")
                     .exitCode,
                 0);
        QVERIFY(readFile(file("named.png")) == readFile(file("post.png")));
        const QImage image(file("post.png"), "PNG");
        QCOMPARE(image.size(), decodeJpeg(file("post.jpg")).size());
        QCOMPARE(image.format(), QImage::Format_RGB32); // 8-bit RGB, no alpha
        for (int y = image.height() - picture::ExtraHeight; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), qRgb(0x20, 0x30, 0x50));
        int kept = 0; // glyph cores in the text colour itself
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                kept += image.pixel(x, y) == qRgb(0xc8, 0x1e, 0x64);
        QVERIFY(kept > 100);
    }

    // --quality sets libjpeg's quality and nothing else: its scaled standard tables.
    void quality() {
        writeText("post.txt", Prose);
        QCOMPARE(convert({"--quality", "95", "post.txt"}).exitCode, 0);
        const QByteArray jpeg = readFile(file("post.jpg"));
        jpeg_decompress_struct in{};
        jpeg_compress_struct out{};
        jpeg_error_mgr err{};
        in.err = jpeg_std_error(&err);
        out.err = &err;
        jpeg_create_decompress(&in);
        jpeg_mem_src(&in, reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size());
        QCOMPARE(jpeg_read_header(&in, TRUE), JPEG_HEADER_OK);
        jpeg_create_compress(&out);
        out.in_color_space = JCS_RGB;
        jpeg_set_defaults(&out);
        jpeg_set_quality(&out, 95, TRUE);
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < DCTSIZE2; ++i)
                QCOMPARE(in.quant_tbl_ptrs[t]->quantval[i], out.quant_tbl_ptrs[t]->quantval[i]);
        QCOMPARE(in.comp_info[0].h_samp_factor, 2); // 4:2:0 as ever
        QVERIFY(!in.progressive_mode);
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
    }

    void lineTallerThanPage() {
        writeText("big.txt", QStringLiteral("大"));
        const Result r = convert({"--size", "400", "--page-height", "300", "big.txt"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("big.txt: Line 1 is taller than a page of 300 pixels.\n"));
        QCOMPARE(filesIn(work_), QStringList{"big.txt"});
    }

    // No shell sees a name: folders and files named like commands convert and run nothing.
    void oddNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks and a tab") << "two  blanks and\ta tab ";
        QTest::newRow("quotes") << "it's \"quoted\"";
        QTest::newRow("command substitution") << "$(touch marker)";
        QTest::newRow("back quotes") << "`touch marker`";
    }

    void oddNames() {
        QFETCH(QString, name);
        const QString bin = file(name + "/bin");
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::copy(Converter, bin + "/zorna-convert"));
        QVERIFY(QDir().mkpath(file(name + " out")));
        writeText(name + ".txt", QStringLiteral("名字"));
        const Result r = convert({"-d", name + " out", name + ".txt"}, {}, bin + "/zorna-convert");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(filesIn(file(name + " out")), QStringList{name + ".jpg"});
        QVERIFY(!decodeJpeg(file(name + " out/" + name + ".jpg")).isNull());
        for (const QString& where : {work_, bin, root_.path(), QDir::currentPath()})
            QVERIFY2(!QFileInfo::exists(where + "/marker"), qPrintable(where));
    }

    // A batch on a terminal shows where it is; --quiet, or no terminal, shows nothing.
    void progressOnTerminal_data() {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("terminal") << false;
        QTest::newRow("quiet") << true;
    }

    void progressOnTerminal() {
        QFETCH(bool, quiet);
        writeText("a.txt", QStringLiteral("一"));
        writeText("b.txt", QStringLiteral("二"));
        int master = -1, slave = -1;
        QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
        QStringList args{"-j", "1", "a.txt", "b.txt"};
        if (quiet)
            args.prepend("--quiet");
        const Result r = convert(args, {}, Converter, [slave] { ::dup2(slave, STDERR_FILENO); });
        QCOMPARE(r.exitCode, 0);
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        QByteArray shown;
        char chunk[4096];
        for (ssize_t n; (n = ::read(master, chunk, sizeof chunk)) > 0;)
            shown.append(chunk, n);
        ::close(master);
        ::close(slave);
        if (quiet) {
            QCOMPARE(shown, QByteArray());
        } else {
            QVERIFY2(shown.contains("0/2 a.txt") && shown.contains("1/2 b.txt"), shown.constData());
            QVERIFY(shown.endsWith("\r\033[K")); // the line is gone at the end
        }
        QCOMPARE(filesIn(work_), QStringList({"a.jpg", "a.txt", "b.jpg", "b.txt"}));
    }
};

QTEST_MAIN(ConvertTest)
#include "tst_convert.moc"
