// Where the pair goes, through the real window: Pic beside the program where its folder can hold
// it, else the user's own data folder; Open directory opens the one used.

#include "lib/look/controls.h"
#include "lib/textarea/memo.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing;

namespace {

// A folder no one may write into for the life of the object, root included: root gets a
// read-only mount of it, an ordinary user a folder without write permission.
class ReadOnlyFolder {
public:
    // An ordinary user loses write permission through chmod 0555. Root, to whom permission bits do
    // not apply, gets the folder bind-mounted onto itself and then remounted read-only, because a
    // bind mount cannot be made read-only in the same call.
    explicit ReadOnlyFolder(const QString& folder) : where_(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            mounted_ = false;
            // mounted_ is cleared so the destructor restores 0755 instead of unmounting.
            ok_ = ::chmod(where_.constData(), 0555) == 0;
            return;
        }
        ok_ = ::mount(where_.constData(), where_.constData(), nullptr, MS_BIND, nullptr) == 0 &&
              ::mount(nullptr, where_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr) == 0;
        // Only the mount path records an error text, taken from errno right after the failing
        // call.
        if (!ok_)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Undoes whichever change the constructor chose; a detached unmount succeeds even while the
    // folder is still in use.
    ~ReadOnlyFolder() {
        if (mounted_)
            ::umount2(where_.constData(), MNT_DETACH);
        else
            ::chmod(where_.constData(), 0755);
    }
    bool ok() const { return ok_; }
    QString error() const { return error_; }

private:
    // The folder path in the file system's encoding, as the system calls need it.
    QByteArray where_;
    bool mounted_ = true;
    bool ok_ = false;
    QString error_;
};

// Has CRLF line ends and Chinese characters; the saved text is compared as UTF-8 with the footer
// added.
const QString Text = QStringLiteral("Text saved for an ordinary user\r\n中文");

} // namespace

class OutputFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // The separator lets "Pic" and "missing/" be appended directly.
    QString program_; // the program folder, with its separator
    QString home_;
    std::unique_ptr<TForm1> form_;
    // Kept until cleanup, when their destructors make the folders writable again so root_ can be
    // removed.
    std::vector<std::unique_ptr<ReadOnlyFolder>> readOnly_;
    // Numbers each test's folders so no run sees another run's files.
    int run_ = 0;

    // The folder is kept even when the change fails, so the caller can read its error from the
    // back of readOnly_.
    bool makeReadOnly(const QString& folder) {
        readOnly_.push_back(std::make_unique<ReadOnlyFolder>(folder));
        return readOnly_.back()->ok();
    }

    std::vector<SeenBox> convert() {
        form_->Memo1->SetText(Text);
        // Fills the memo and clicks BitBtn1; the result is the message boxes that the click
        // raised.
        return whileClosingModals([&] { QTest::mouseClick(form_->BitBtn1, Qt::LeftButton); });
    }

private slots:
    void initTestCase() {
        startLikeTheProgram();
        keepMountsPrivate();
        QVERIFY(root_.isValid());
    }

    void init() {
        ++run_;
        program_ = root_.filePath(QStringLiteral("program %1/").arg(run_));
        home_ = root_.filePath(QStringLiteral("home %1").arg(run_));
        QVERIFY(QDir().mkpath(program_) && QDir().mkpath(home_));
        // HOME points at this run's fresh home and XDG_DATA_HOME is cleared, so the user's data
        // folder lies under this home unless a row sets it.
        qputenv("HOME", QFile::encodeName(home_));
        qunsetenv("XDG_DATA_HOME");
    }

    void cleanup() {
        // The window is closed before the folders are made writable again.
        form_.reset();
        readOnly_.clear();
    }

    void whereThePairGoes_data() {
        QTest::addColumn<QString>("programFolder"); // what the program folder is like
        QTest::addColumn<QString>("dataHome");      // XDG_DATA_HOME under the home folder
        QTest::addColumn<QString>("expected");      // the output folder, under @PROGRAM@ or @HOME@
        auto row = [](const char* name, const char* program, const char* data, const char* out) {
            QTest::newRow(name) << QString(program) << QString(data) << QString(out);
        };
        row("writable program folder", "writable", "data", "@PROGRAM@Pic");
        // The program folder itself is absent: the row appends missing/ and never creates it, yet
        // Pic is still made there.
        row("Pic missing with its parent", "missing", "data", "@PROGRAM@Pic");
        row("read-only program folder", "read-only", "data", "@HOME@/data/zorna-text-to-image/Pic");
        // Pic exists but cannot be written, so the user's data folder is used even though the
        // program folder is writable.
        row("read-only Pic in a writable folder", "read-only Pic", "data",
            "@HOME@/data/zorna-text-to-image/Pic");
        // Without XDG_DATA_HOME, the data folder falls back to .local/share under HOME.
        row("read-only program folder, XDG_DATA_HOME unset", "read-only", "",
            "@HOME@/.local/share/zorna-text-to-image/Pic");
    }

    void whereThePairGoes() {
        QFETCH(QString, programFolder);
        QFETCH(QString, dataHome);
        QFETCH(QString, expected);
        if (programFolder == "missing")
            program_ += "missing/";
        // The placeholders are filled after the missing row has lengthened program_.
        expected.replace("@PROGRAM@", program_).replace("@HOME@", home_);
        if (!dataHome.isEmpty())
            qputenv("XDG_DATA_HOME", QFile::encodeName(home_ + '/' + dataHome));
        if (programFolder == "read-only Pic") {
            QVERIFY(QDir().mkpath(program_ + "Pic"));
            QVERIFY2(makeReadOnly(program_ + "Pic"), qPrintable(readOnly_.back()->error()));
        } else if (programFolder == "read-only") {
            QVERIFY2(makeReadOnly(program_), qPrintable(readOnly_.back()->error()));
        }

        form_ = openMainWindow(program_);
        QVERIFY(form_);
        // The folder must exist right after the window opens, before any conversion.
        QVERIFY(QFileInfo(expected).isDir()); // made at start-up

        const std::vector<SeenBox> boxes = convert();
        QCOMPARE(boxes.size(), size_t(1));
        // An empty stamp means the box did not report a save; the box's text is shown on failure.
        const QString stamp = savedStamp(boxes[0].text);
        QVERIFY2(!stamp.isEmpty(), qPrintable(boxes[0].text));
        // The folder must hold exactly one pair, a JPEG and its text with the same stamp, and
        // nothing else.
        QCOMPARE(filesIn(expected), QStringList({stamp + ".jpg", stamp + ".txt"}));
        QVERIFY(!decodeJpeg(expected + '/' + stamp + ".jpg").isNull());
        QCOMPARE(readFile(expected + '/' + stamp + ".txt"), withFooter(Text).toUtf8());
        // When the user's folder is used, nothing may land in the program's Pic.
        if (!expected.startsWith(program_))
            QVERIFY(filesIn(program_ + "Pic").isEmpty());

        StandInOpener opener;
        QVERIFY(opener.isValid());
        QTest::mouseClick(form_->btn1, Qt::LeftButton);
        const QList<QByteArray> opened = {QFile::encodeName(expected) + "|1"};
        // Opening may not happen at once, so the recorded calls are polled for up to 10 seconds;
        // exactly one call, for the expected folder, must appear.
        QTRY_COMPARE_WITH_TIMEOUT(opener.calls(), opened, 10000);
    }

    // Neither the program folder nor the user's data folder can be written: the usual failure,
    // naming the user's folder, and the text stays in the window.
    void nowhereToWrite_data() {
        QTest::addColumn<QString>("dataHome");
        QTest::newRow("home folder read-only") << "";
        QTest::newRow("XDG_DATA_HOME read-only") << "data";
    }

    void nowhereToWrite() {
        QFETCH(QString, dataHome);
        // This is where the failure should point when XDG_DATA_HOME stays unset.
        QString userPic = home_ + "/.local/share/zorna-text-to-image/Pic";
        if (!dataHome.isEmpty()) {
            QVERIFY(QDir().mkpath(home_ + '/' + dataHome));
            qputenv("XDG_DATA_HOME", QFile::encodeName(home_ + '/' + dataHome));
            userPic = home_ + '/' + dataHome + "/zorna-text-to-image/Pic";
            // The data folder is created first, so it exists but refuses the program's subfolders.
            QVERIFY(makeReadOnly(home_ + '/' + dataHome));
        } else {
            // With the home read-only, .local/share cannot be created under it.
            QVERIFY(makeReadOnly(home_));
        }
        // The program folder is locked too, leaving nowhere to write.
        QVERIFY(makeReadOnly(program_));
        form_ = openMainWindow(program_);
        QVERIFY(form_);

        const std::vector<SeenBox> boxes = convert();
        QCOMPARE(boxes.size(), size_t(1));
        // The file name inside the user's Pic is not fixed, so any .jpg name without a slash or
        // quote is accepted; the reason given is that the folder was never made.
        const QString pattern = "^Cannot create file \"" + QRegularExpression::escape(userPic) +
                                "/[^/\"]+\\.jpg\"\\. No such file or directory\\.$";
        QVERIFY2(QRegularExpression(pattern).match(boxes[0].text).hasMatch(),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[0].title, TForm1::Caption);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(form_->Memo1->Text(), withFooter(Text));
        QVERIFY(filesIn(program_).isEmpty());
        // Home holds only the data folder the test made, if any, and that folder stays empty.
        QCOMPARE(filesIn(home_), dataHome.isEmpty() ? QStringList() : QStringList{dataHome});
        QVERIFY(filesIn(home_ + '/' + dataHome).isEmpty());
    }
};

QTEST_MAIN(OutputFolderTest)
#include "tst_outputfolder.moc"
