// Pictures at the screen's device pixel ratio (QT_SCALE_FACTOR of the run): the window's picture
// against zorna-convert --scale at that ratio, its size in device pixels, and the largest ratio
// that fits the encoder's limit.

#include "lib/look/controls.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

using namespace testing;

class SharpTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    int run_ = 0;
    std::unique_ptr<TForm1> form_;
    QString folder_;

    // The window's conversion of text: its picture, empty when none, and the boxes it showed.
    std::pair<QString, std::vector<SeenBox>> convertInWindow(const QString& text) {
        form_->Memo1->SetText(text);
        const auto boxes =
            whileClosingModals([&] { QTest::mouseClick(form_->BitBtn1, Qt::LeftButton); });
        static const QRegularExpression done(QStringLiteral("name:(.{17})\\.jpg$"));
        for (const SeenBox& box : boxes)
            if (auto m = done.match(box.text); m.hasMatch())
                return {folder_ + "Pic/" + m.captured(1) + ".jpg", boxes};
        return {{}, boxes};
    }

    // zorna-convert on text with args, as a script runs it on a screen-less machine: its exit
    // status, and the picture or what it said.
    std::pair<int, QByteArray> convertHere(const QString& text, const QStringList& args) {
        const QString in = input(++run_);
        if (!writeText(in, text))
            return {-1, {}};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_SCALE_FACTOR");
        const ProgramResult r =
            runProgram(QStringLiteral(ZORNA_CONVERT),
                       QStringList(args) << "-o" << in + ".jpg" << in, root_.path(), {}, env);
        return {r.exitCode, r.exitCode ? r.err : readFile(in + ".jpg")};
    }

    static QString lines(int count) {
        QString text;
        for (int i = 1; i <= count; ++i)
            text += QStringLiteral("line %1 行\r\n").arg(i);
        return text;
    }

    QString input(int run) const { return root_.filePath(QStringLiteral("in %1.txt").arg(run)); }
    qreal ratio() const { return form_->Memo1->devicePixelRatioF(); }

private slots:
    void initTestCase() {
        startLikeTheProgram();
        QVERIFY(root_.isValid());
        folder_ = root_.filePath("program/");
        form_ = openMainWindow(folder_);
        QVERIFY(form_);
        QCOMPARE(ratio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
    }

    // The window's picture at its screen's ratio is the converter's at that scale, byte for
    // byte, and covers the text area's client area in device pixels.
    void sameAsTheConverter_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("prose") << QStringLiteral(
            "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\r\nLatin words, 123 and ;,.!?\r\n\r\n"
            "一段很长的文字，长到文字框必须把它折成好几行才能显示出来，而图片也要在同样的地方折行"
            "。");
        QTest::newRow("emoji and a long line")
            << QStringLiteral("😀👍🏽❤️ %1\r\n").arg(QString(300, QLatin1Char('w')));
    }
    void sameAsTheConverter() {
        QFETCH(QString, text);
        const auto [window, boxes] = convertInWindow(text);
        QVERIFY(!window.isEmpty());
        const auto [status, converted] = convertHere(text, {"--scale", QString::number(ratio())});
        QCOMPARE(status, 0);
        QVERIFY(converted == readFile(window));

        // The text area's lines at ratio 1, times the ratio, with the band below them.
        MemoSnapshot snapshot(*form_->Memo1);
        snapshot.setScale(1);
        const QImage image = decodeJpeg(window);
        QCOMPARE(image.width(), qRound(textarea::PictureWidth * ratio()));
        QCOMPARE(image.height(),
                 int(std::ceil(snapshot.linesHeight() * ratio())) + qRound(130 * ratio()));
    }

    // A text that fits the encoder at ratio 1 but not at the screen's is drawn at the largest
    // ratio that fits; one too tall at ratio 1 fails as it always has.
    void tallTexts() {
        if (ratio() < 2)
            QSKIP("for a screen of ratio 2");
        form_->Memo1->SetText(lines(1));
        MemoSnapshot one(*form_->Memo1);
        one.setScale(1);
        const int pitch = one.linesHeight();
        const QString fits = lines(45000 / pitch);
        const auto [window, boxes] = convertInWindow(fits);
        QVERIFY(!window.isEmpty());
        const QImage image = decodeJpeg(window);
        QVERIFY(image.height() <= JpegWriter::MaxDimension);
        QVERIFY(image.height() > JpegWriter::MaxDimension - 3);
        QVERIFY(image.width() > textarea::PictureWidth);
        QVERIFY(image.width() < 2 * textarea::PictureWidth);
        const auto [status, converted] = convertHere(fits, {"--scale", "2"});
        QCOMPARE(status, 0);
        QVERIFY(converted == readFile(window));

        const QStringList before = filesIn(folder_ + "Pic");
        const QString tall = lines(65500 / pitch);
        const auto [nothing, refused] = convertInWindow(tall);
        QVERIFY(nothing.isEmpty());
        QCOMPARE(refused.size(), size_t(1));
        QCOMPARE(refused[0].text, QStringLiteral("JPEG error #41."));
        QCOMPARE(filesIn(folder_ + "Pic"), before);
        const auto [failed, said] = convertHere(tall, {"--no-footer", "--scale", "2"});
        QCOMPARE(failed, 1);
        QCOMPARE(QString::fromLocal8Bit(said), input(run_) + ": JPEG error #41.\n");
    }
};

QTEST_MAIN(SharpTest)
#include "tst_sharp.moc"
