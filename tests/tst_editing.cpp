// The editing aids through the real window: the length indicator, double-click clearing with
// undo, the font and colour choosers, the Chinese face, and "Open directory".

#include "lib/application/application.h"
#include "lib/application/dialogs.h"
#include "lib/look/controls.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QInputMethodEvent>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <clocale>

using namespace testing;

namespace {

// The face that draws the first glyph of text in the text area.
QString faceDrawing(TMemo* memo, const QString& text) {
    memo->SetText(text);
    const QTextBlock block = memo->document()->firstBlock();
    // Asking for the block's bounding rectangle makes the document layout lay the block out, so
    // the glyph runs read on the next line exist; the rectangle itself is discarded.
    memo->document()->documentLayout()->blockBoundingRect(block);
    const QList<QGlyphRun> runs = block.layout()->glyphRuns(0, 1);
    // Only the run for the first character is read. Empty text or a block without runs gives an
    // empty name, which none of the callers' checks accept.
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

// Types as a user does: keys for ASCII and Enter, an input method's commit for the rest.
void type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            // A newline becomes a Return key press, so the widget's own key handling produces the
            // line break.
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            // Characters at 0x80 and above cannot be sent as Latin-1 keys, so each arrives as its
            // own input-method commit string.
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(widget, &commit);
        }
    }
}

} // namespace

// init gives each test a fresh main window whose output folder is the temporary root, and cleanup
// destroys it. root_ lives for the whole run and is shared by every test.
class EditingTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Owned here. cleanup resets it, and openDirectory replaces it with a window opened on another
    // folder.
    std::unique_ptr<TForm1> form_;

private slots:
    // Runs once, before any window is opened by init.
    void initTestCase() { startLikeTheProgram(); }
    void init() {
        // The folder is passed with a trailing separator, as openDirectory also does.
        form_ = openMainWindow(root_.path() + QLatin1Char('/'));
        QVERIFY(form_);
    }
    void cleanup() { form_.reset(); }

    // Expected byte lengths under each codepage. Two CJK characters take 3 bytes each in UTF-8 (6)
    // and 2 each in GBK (4). "a", a typed line break and "b" give 4 in both, so the break counts
    // as two bytes.
    void lengthFollowsTyping_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("utf8");
        QTest::addColumn<int>("gbk");
        QTest::newRow("Latin") << "abc" << 3 << 3;
        QTest::newRow("Chinese") << "中文" << 6 << 4;
        QTest::newRow("line break") << "a\nb" << 4 << 4;
    }
    void lengthFollowsTyping() {
        QFETCH(QString, typed);
        QFETCH(int, utf8);
        QFETCH(int, gbk);
        // The empty label has a space before the 0; the updated label has none. Both spellings are
        // pinned.
        QCOMPARE(form_->lbl1->text(), QStringLiteral("The current length: 0"));
        form_->Memo1->setFocus();
        type(form_->Memo1, typed);
        // Any codepage name other than "UTF-8" takes the GBK figure.
        const int expected = codepage::name() == "UTF-8" ? utf8 : gbk;
        QCOMPARE(form_->lbl1->text(), QStringLiteral("The current length:%1").arg(expected));
    }

    void conversionUpdatesLengthThreeTimes() {
        form_->Memo1->SetText(QStringLiteral("text"));
        // The spy starts after SetText, so the setup change is not counted. The click on BitBtn1
        // alone must emit Change exactly three times.
        QSignalSpy changes(form_->Memo1, &TMemo::Change);
        whileClosingModals([&] { QTest::mouseClick(form_->BitBtn1, Qt::LeftButton); });
        QCOMPARE(changes.count(), 3);
        // The label must show the byte length of whatever text the conversion left.
        QCOMPARE(form_->lbl1->text(), QStringLiteral("The current length:%1")
                                          .arg(codepage::byteLength(form_->Memo1->Text())));
    }

    void doubleClickClearsAndUndoBringsBack_data() {
        QTest::addColumn<bool>("onText");
        QTest::newRow("on the text") << true;
        QTest::newRow("on empty space") << false;
    }
    void doubleClickClearsAndUndoBringsBack() {
        QFETCH(bool, onText);
        // A CRLF and CJK characters are included, so undo must restore both exactly.
        const QString text = QStringLiteral("Some words\r\n中文");
        form_->Memo1->SetText(text);
        // One point on the first line's characters and one meant to miss the text; both must clear
        // everything.
        const QPoint where = onText ? QPoint(20, 10) : QPoint(300, 300);
        QTest::mouseDClick(form_->Memo1->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(form_->Memo1->Text(), QString());
        QCOMPARE(form_->lbl1->text(), QStringLiteral("The current length: 0"));

        // One Ctrl+Z brings the whole text back and recomputes the label. Ctrl+Shift+Z then clears
        // it again, so the clearing is a single undoable edit.
        QTest::keyClick(form_->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form_->Memo1->Text(), text);
        QCOMPARE(form_->lbl1->text(),
                 QStringLiteral("The current length:%1").arg(codepage::byteLength(text)));
        QTest::keyClick(form_->Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form_->Memo1->Text(), QString());
    }

    void fontChooser() {
        TMemo* memo = form_->Memo1;
        QFont seen;
        QColor seenColor;
        // The first time: its own font, not the text area's.
        auto choose = [&](const QFont& font, int colorIndex, bool confirm) {
            // Clicks BitBtn2. While the font dialog is open, it records the dialog's font and the
            // colour of the FontChooserColor combo box. It then sets the given font and colour
            // index and accepts or rejects. The returned list holds one entry per modal seen.
            return whileClosingModals([&] { QTest::mouseClick(form_->BitBtn2, Qt::LeftButton); },
                                      [&](QWidget* modal) {
                                          auto* fonts = qobject_cast<QFontDialog*>(modal);
                                          auto* colors = modal->findChild<QComboBox*>(
                                              QStringLiteral("FontChooserColor"));
                                          QVERIFY(fonts && colors);
                                          seen = fonts->currentFont();
                                          seenColor = colors->currentData().value<QColor>();
                                          fonts->setCurrentFont(font);
                                          colors->setCurrentIndex(colorIndex);
                                          if (confirm)
                                              static_cast<QDialog*>(modal)->accept();
                                          else
                                              static_cast<QDialog*>(modal)->reject();
                                      });
        };
        QFont serif(QStringLiteral("DejaVu Serif"), 20, QFont::Bold);
        serif.setUnderline(true);
        serif.setStrikeOut(true);
        QCOMPARE(choose(serif, 9 /* red */, true).size(), size_t(1));
        // Families are compared through QFontInfo, so whatever face Tahoma resolves to on this
        // system is what must match.
        QCOMPARE(QFontInfo(seen).family(), QFontInfo(QFont(QStringLiteral("Tahoma"))).family());
        QCOMPARE(seen.pointSize(), 8);
        QCOMPARE(seenColor, QColor(Qt::black));
        QCOMPARE(memo->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(memo->font().pointSize(), 20);
        QVERIFY(memo->font().bold() && memo->font().underline() && memo->font().strikeOut());
        QCOMPARE(memo->FontColor(), QColor(255, 0, 0));

        // Afterwards: the last choice, whatever the text area has now; cancel changes nothing.
        QFont other = memo->font();
        // The text area is set to 30 points after the choice, so the next opening shows whether
        // the dialog keeps its last choice (20 points) or reads the text area.
        other.setPointSize(30);
        memo->setFont(other);
        choose(QFont(QStringLiteral("DejaVu Sans Mono"), 9), 0, false);
        QCOMPARE(seen.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(seen.pointSize(), 20);
        QCOMPARE(seenColor, QColor(255, 0, 0));
        QCOMPARE(memo->font().pointSize(), 30);
        QCOMPARE(memo->FontColor(), QColor(255, 0, 0));
    }

    void colorChooser() {
        TMemo* memo = form_->Memo1;
        const QColor white = memo->Color();
        QColor seen;
        QColor seenCustom;
        // Each use clicks BitBtn3, records the dialog's current colour and custom colour 0, then
        // sets new ones and accepts or rejects.
        auto choose = [&](const QColor& color, const QColor& custom, bool confirm) {
            whileClosingModals([&] { QTest::mouseClick(form_->BitBtn3, Qt::LeftButton); },
                               [&](QWidget* modal) {
                                   auto* dialog = qobject_cast<QColorDialog*>(modal);
                                   QVERIFY(dialog);
                                   seen = dialog->currentColor();
                                   seenCustom = QColorDialog::customColor(0);
                                   dialog->setCurrentColor(color);
                                   QColorDialog::setCustomColor(0, custom);
                                   confirm ? dialog->accept() : dialog->reject();
                               });
        };
        // The first opening starts at black even though the text area is not black. Cancelling
        // leaves the text area's colour unchanged.
        choose(QColor(10, 20, 30), QColor(1, 2, 3), false);
        QCOMPARE(seen, QColor(Qt::black));
        QCOMPARE(memo->Color(), white);
        // After this confirmed use, the text area takes (200, 220, 240). The next opening must
        // start there and show custom colour (4, 5, 6) from this use.
        choose(QColor(200, 220, 240), QColor(4, 5, 6), true);
        QCOMPARE(seen, QColor(Qt::black));
        QVERIFY(seenCustom != QColor(1, 2, 3)); // a cancelled use keeps no custom colour
        QCOMPARE(memo->Color(), QColor(200, 220, 240));
        choose(QColor(0, 0, 0), QColor(7, 8, 9), false);
        QCOMPARE(seen, QColor(200, 220, 240));
        QCOMPARE(seenCustom, QColor(4, 5, 6));
        QCOMPARE(memo->Color(), QColor(200, 220, 240));
    }

    // Qt's own colour dialog keeps custom colours in the user's settings by itself.
    void choosersWriteNothingToDisk() {
        // HOME and XDG_CONFIG_HOME point the child at an empty folder, so any settings it writes
        // land there and show up in filesIn.
        QTemporaryDir config;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("HOME"), config.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--use-choosers")});
        QVERIFY(child.waitForFinished(60000));
        // Exit code 0 also means the child's text area ended up black; see useChoosers.
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(filesIn(config.path()), QStringList());
    }

    void chineseInSimplifiedForms() {
        const QString face = faceDrawing(form_->Memo1, QStringLiteral("骨"));
        // The face name is printed when the check fails.
        QVERIFY2(face.endsWith(QLatin1String(" SC")) || face.startsWith(QLatin1String("WenQuanYi")),
                 qPrintable(face));
        // Latin text must still be drawn in the face that Tahoma resolves to.
        QCOMPARE(faceDrawing(form_->Memo1, QStringLiteral("Latin")),
                 QFontInfo(QFont(QStringLiteral("Tahoma"))).family());
    }

    // Characters both scripts share take the forms of the user's region: Traditional under
    // Taiwan's or Hong Kong's locale (Macau's follows Hong Kong), Simplified elsewhere.
    void chineseFormsOfTheLocale_data() {
        QTest::addColumn<QString>("character");
        for (const char* c : {"骨", "直", "角", "令"})
            QTest::newRow(c) << QString::fromUtf8(c);
    }
    void chineseFormsOfTheLocale() {
        QFETCH(QString, character);
        const QLocale::Territory region = QLocale::system().territory();
        // Taiwan expects " TC", Hong Kong and Macau expect " HK", and every other territory
        // expects " SC".
        const QString forms = region == QLocale::Taiwan ? QStringLiteral(" TC")
                              : region == QLocale::HongKong || region == QLocale::Macau
                                  ? QStringLiteral(" HK")
                                  : QStringLiteral(" SC");
        const QString face = faceDrawing(form_->Memo1, character);
        QVERIFY2(face.endsWith(forms), qPrintable(face));
    }

    // A stand-in file manager records each path it is given, one per line of its record.
    void openDirectory_data() {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain") << "program";
        // Quotes, shell substitutions and a newline in the folder name test that the path reaches
        // the opener as a single argument.
        QTest::newRow("blanks and quotes") << "my \"program\" 'files'";
        QTest::newRow("shell words") << "x $(touch marker); `touch marker` && rm -rf y";
        QTest::newRow("newline") << "two\nlines";
    }
    void openDirectory() {
        QFETCH(QString, folderName);
        StandInOpener opener;
        QVERIFY(opener.isValid());
        const QString folder = root_.filePath(folderName) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(folder));
        // Replacing form_ destroys the window opened by init.
        form_ = openMainWindow(folder); // the output folder is chosen when the window opens
        QVERIFY(form_);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(form_->btn1, Qt::LeftButton);
        // Each click must record the encoded path of the Pic folder followed by "|1".
        const QByteArray expected = QFile::encodeName(folder + "Pic") + "|1";
        // All three clicks must show up within 10 seconds, because the entries may arrive after
        // the clicks return.
        QTRY_COMPARE_WITH_TIMEOUT(opener.calls().count(expected), 3, 10000);
        // A file named marker in the folder or the working directory would mean part of the name
        // had been run as a command.
        QVERIFY(!QFileInfo::exists(folder + "marker") && !QFileInfo::exists("marker"));
    }
};

// Used by choosersWriteNothingToDisk: both choosers, confirmed, in a process of its own.
static int useChoosers(int argc, char** argv) {
    // Runs in the child process started by choosersWriteNothingToDisk, with its own application
    // and window.
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    whileClosingModals([&] { form.BitBtn2Click(); });
    whileClosingModals([&] { form.BitBtn3Click(); },
                       [](QWidget* modal) {
                           // A custom colour is set before accepting, so the colour dialog has one
                           // it could store in the settings.
                           QColorDialog::setCustomColor(3, QColor(9, 9, 9));
                           static_cast<QDialog*>(modal)->accept();
                       });
    // Exit code 1 means the accepted colour dialog changed the text area from black. The parent
    // requires 0.
    return form.Memo1->Color() == QColor(Qt::black) ? 0 : 1;
}

int main(int argc, char** argv) {
    // The child mode is chosen before QTest sees the arguments.
    if (argc > 1 && qstrcmp(argv[1], "--use-choosers") == 0)
        return useChoosers(argc, argv);
    QApplication app(argc, argv);
    EditingTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_editing.moc"
