// Pages made for where they are posted, as the converter writes them: numbered pages.

#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/text/codepage.h"
#include "lib/textarea/textarea.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <jpeglib.h>

using namespace testing;

namespace {

const QString Converter = QStringLiteral(ZORNA_CONVERT);

using Result = ProgramResult;

// Lines of Chinese prose of 10 to 60 characters, every seventh with emoji; none blank, so that
// every line of the picture holds ink.
QString longPost(int lines) {
    const QString han =
        QStringLiteral("春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜"
                       "举头望山低头思故乡白日依尽黄河入海流欲穷千里目更上一层楼，。");
    const QStringList emoji = {QStringLiteral("😀"), QStringLiteral("🎉"),
                               QStringLiteral("👨‍👩‍👧"), QStringLiteral("❤️")};
    QRandomGenerator random(27);
    QString text;
    for (int i = 0; i < lines; ++i) {
        const int length = random.bounded(10, 61);
        for (int k = 0; k < length; ++k)
            text += han[random.bounded(int(han.size()))];
        if (i % 7 == 0)
            text += emoji[random.bounded(int(emoji.size()))];
        text += QStringLiteral("\r\n");
    }
    return text;
}

// The rows of the ink in image, from row y on, cut out: the glyphs of a number, wherever drawn.
QImage inkFrom(const QImage& image, int y) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int row = y; row < image.height(); ++row)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, row)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, row);
                bottom = qMax(bottom, row);
            }
    if (right < 0)
        return {};
    // A margin of a few pixels keeps the glyphs' grey edges.
    return image.copy(QRect(QPoint(left - 3, top - 3), QPoint(right + 3, bottom + 3)));
}

// A line's height in device pixels at scale, in the face the converter draws with.
int pitchAt(qreal scale) {
    TMemo memo;
    textarea::setUpOffscreen(memo, textarea::defaultFont(), textarea::OuterWidth, scale);
    memo.SetText(QStringLiteral("a"));
    return MemoSnapshot(memo).linesHeight();
}

// Whether rows from .. to - 1 of a are b's from row at on (both 32-bit): the same, or for a JPEG,
// whose blocks fall elsewhere on a page, the same but for an average of tolerance levels of grey.
bool sameRows(const QImage& a, int from, int to, const QImage& b, int at, int tolerance) {
    if (at + to - from > b.height())
        return false;
    qint64 difference = 0;
    for (int y = from; y < to; ++y) {
        const int other = at + y - from;
        if (!tolerance) {
            if (std::memcmp(a.constScanLine(y), b.constScanLine(other), size_t(a.bytesPerLine())) !=
                0)
                return false;
            continue;
        }
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(other));
        for (int x = 0; x < a.width(); ++x)
            difference += qAbs(qGray(pa[x]) - qGray(pb[x]));
    }
    return difference <= qint64(tolerance) * a.width() * (to - from);
}

// Empty when the pages show the whole picture's lines, each once and in order: each page's
// lines are the whole's rows from where the page before ended, whole lines of pitch rows, with
// no ink below them before its band of foot rows.
QString linesOnceEach(const QList<QImage>& pages, const QImage& whole, int pitch, int foot,
                      int tolerance = 0) {
    const int lines = whole.height() - foot;
    int y = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage page = pages[i].convertToFormat(whole.format());
        const int room = page.height() - foot;
        if (page.width() != whole.width())
            return QStringLiteral("page %1 is not as wide as the picture").arg(i + 1);
        int shown = 0;
        while (shown + pitch <= room && y + shown < lines &&
               sameRows(page, shown, shown + pitch, whole, y + shown, tolerance))
            shown += pitch;
        if (!shown || hasInk(page, shown, room))
            return QStringLiteral("page %1 does not show whole lines from row %2")
                .arg(i + 1)
                .arg(y);
        y += shown;
    }
    return y == lines ? QString()
                      : QStringLiteral("the pages show %1 of %2 rows").arg(y).arg(lines);
}

// The quality libjpeg's tables were scaled to, or 0.
int jpegQuality(const QString& path) {
    const QByteArray jpeg = readFile(path);
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_mgr err{};
    in.err = jpeg_std_error(&err);
    out.err = &err;
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size());
    jpeg_read_header(&in, TRUE);
    jpeg_create_compress(&out);
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    int found = 0;
    for (int quality = 1; quality <= 100 && !found; ++quality) {
        jpeg_set_quality(&out, quality, TRUE);
        if (std::memcmp(in.quant_tbl_ptrs[0]->quantval, out.quant_tbl_ptrs[0]->quantval,
                        sizeof(UINT16) * DCTSIZE2) == 0)
            found = quality;
    }
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    return found;
}

} // namespace

class PresetsTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString work_; // a fresh folder per test, the converter's working folder
    int run_ = 0;

    Result convert(const QStringList& args) { return runProgram(Converter, args, work_); }

    QString file(const QString& name) const { return QDir(work_).filePath(name); }

    void writeText(const QString& name, const QString& text) {
        QVERIFY(testing::writeText(file(name), text));
    }

    // The pages base-1.ext, base-2.ext, ... in folder, in order; what else is there is not a page.
    QList<QImage> pagesIn(const QString& folder, const QString& base, const QString& ext) {
        QList<QImage> pages;
        for (int i = 1;; ++i) {
            const QString path =
                file(QStringLiteral("%1/%2-%3.%4").arg(folder, base).arg(i).arg(ext));
            if (!QFileInfo::exists(path))
                return pages;
            pages << (ext == QLatin1String("png") ? QImage(path) : decodeJpeg(path));
        }
    }

    // Whether the band of foot rows at the end of page shows "number/total" as the converter
    // draws it in a line of text, glyph for glyph.
    bool showsNumber(const QImage& page, int foot, int number, int total, qreal scale) {
        writeText("number.txt", QStringLiteral("%1/%2").arg(number).arg(total));
        if (convert(
                {"--no-footer", "--scale", QString::number(scale), "--format", "png", "number.txt"})
                .exitCode != 0)
            return false;
        const QImage shown = inkFrom(page, page.height() - foot);
        return !shown.isNull() && shown == inkFrom(QImage(file("number.png")), 0);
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

    // Each page shows its own lines, the picture's rows, and nothing of the lines beside: one
    // page is the picture. Each page of more than one shows "2/5" in its band, as a line of text
    // would show it; without numbers the band is blank and the rest of the page the same.
    void pageNumbers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("numbered");
        QTest::newRow("pages") << QStringList{"--page-height", "2000"} << 1.0 << true;
        QTest::newRow("pages at ratio 2")
            << QStringList{"--scale", "2", "--page-height", "3000"} << 2.0 << true;
        QTest::newRow("pages at ratio 1.5")
            << QStringList{"--scale", "1.5", "--page-height", "3000"} << 1.5 << true;
        QTest::newRow("one page") << QStringList{"--page-height", "65500"} << 1.0 << false;
    }

    void pageNumbers() {
        QFETCH(QStringList, args);
        QFETCH(qreal, scale);
        QFETCH(bool, numbered);
        writeText("post.txt", longPost(150));
        args += QStringList{"--format", "png"};
        QVERIFY(QDir(work_).mkdir("numbered"));
        QVERIFY(QDir(work_).mkdir("plain"));
        QCOMPARE(convert(args + QStringList{"-d", "numbered", "post.txt"}).exitCode, 0);
        const Result r =
            convert(args + QStringList{"--no-page-numbers", "-d", "plain", "post.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        const QList<QImage> pages = pagesIn("numbered", "post", "png");
        const QList<QImage> plain = pagesIn("plain", "post", "png");
        QCOMPARE(pages.size(), plain.size());
        QCOMPARE(pages.size() > 1, numbered);

        const int total = int(pages.size());
        const int foot = qRound(picture::ExtraHeight * scale);
        if (scale == qRound(scale)) { // lines of as many rows each
            QCOMPARE(convert({"--scale", QString::number(scale), "-o", "whole.png", "post.txt"})
                         .exitCode,
                     0);
            const QString lines =
                linesOnceEach(plain, QImage(file("whole.png")), pitchAt(scale), foot);
            QVERIFY2(lines.isEmpty(), qPrintable(lines));
            if (!numbered) // one page is the picture
                QVERIFY(readFile(file("plain/post-1.png")) == readFile(file("whole.png")));
        }
        for (int i = 0; i < total; ++i) {
            const QImage& page = pages[i];
            const int band = page.height() - foot;
            QCOMPARE(page.size(), plain[i].size());
            QVERIFY(page.copy(0, 0, page.width(), band) == plain[i].copy(0, 0, page.width(), band));
            QVERIFY(!hasInk(plain[i], band, page.height()));
            if (!numbered) {
                QVERIFY(!hasInk(page, band, page.height()));
                continue;
            }
            QVERIFY(showsNumber(page, foot, i + 1, total, scale));
        }
    }

    // Each platform's pages of a long post, as PNG and as JPEG: each within the platform's
    // figures, the picture's lines at ratio 2 each once and in order, numbered 1/N to N/N. Where
    // a post takes fewer pictures, one line says how many posts they make; nothing else is said.
    void platforms_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("shape");
        QTest::addColumn<QString>("post"); // "4 on X": pictures a post there
        QTest::addColumn<bool>("noted");   // the post takes more pages than a post has
        QTest::newRow("weibo") << "weibo" << qint64(5000000) << qint64(0) << 0 << QSize()
                               << "18 on Weibo" << false;
        QTest::newRow("x") << "x" << qint64(5000000) << qint64(0) << 4096 << QSize() << "4 on X"
                           << true;
        QTest::newRow("mastodon") << "mastodon" << qint64(16000000) << qint64(8294400) << 0
                                  << QSize() << "4 on Mastodon" << false;
        QTest::newRow("xiaohongshu")
            << "xiaohongshu" << qint64(0) << qint64(0) << 0 << QSize(3, 4) << QString() << false;
    }

    void platforms() {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(qint64, pixels);
        QFETCH(int, side);
        QFETCH(QSize, shape);
        QFETCH(QString, post);
        QFETCH(bool, noted);
        writeText("post.txt", longPost(330));
        constexpr int Foot = 2 * picture::ExtraHeight;
        const int pitch = pitchAt(2);

        for (const QString format : {"png", "jpg"}) {
            const bool png = format == QLatin1String("png");
            const QString whole = "whole." + format;
            QCOMPARE(convert({"--scale", "2", "-o", whole, "post.txt"}).exitCode, 0);
            QVERIFY(QDir(work_).mkdir(format));
            const Result r = convert(
                {"--for", name, "--format", png ? "png" : "jpeg", "-d", format, "post.txt"});
            QCOMPARE(r.exitCode, 0);
            const QList<QImage> pages = pagesIn(format, "post", format);
            const int total = int(pages.size());
            QVERIFY(total > 0);
            QCOMPARE(!r.err.isEmpty(), noted);
            const int perPost = post.section(' ', 0, 0).toInt();
            QCOMPARE(QString::fromLocal8Bit(r.err),
                     perPost && total > perPost
                         ? QStringLiteral("post.txt: note: %1 pages take %2 posts %3, at %4 "
                                          "pictures a post\n")
                               .arg(total)
                               .arg((total + perPost - 1) / perPost)
                               .arg(post.section(' ', 1))
                               .arg(perPost)
                         : QString());
            for (int i = 0; i < total; ++i) {
                const QImage& page = pages[i];
                const QString path = file(QStringLiteral("%1/post-%2.%1").arg(format).arg(i + 1));
                QVERIFY(page.height() <= JpegWriter::MaxDimension);
                if (bytes)
                    QVERIFY2(QFileInfo(path).size() <= bytes, qPrintable(path));
                if (pixels)
                    QVERIFY(qint64(page.width()) * page.height() <= pixels);
                if (side)
                    QVERIFY(qMax(page.width(), page.height()) <= side);
                if (shape.isValid())
                    QCOMPARE(page.height(),
                             qRound(page.width() * qreal(shape.height()) / shape.width()));
                if (!png)
                    QVERIFY(jpegIsWhole(path));
                if (total > 1)
                    QVERIFY(hasInk(page, page.height() - Foot, page.height())); // its number
            }
            // A JPEG page against the lossless picture: the same lines differ by a few levels of
            // grey on average (more at a lower quality), others by tens.
            const QString lines =
                linesOnceEach(pages, QImage(file("whole.png")), pitch, Foot, png ? 0 : 12);
            QVERIFY2(lines.isEmpty(), qPrintable(format + ": " + lines));
            if (total == 1) { // the picture itself, without a number
                QVERIFY(readFile(file(format + "/post-1." + format)) == readFile(file(whole)));
            } else if (png) {
                QVERIFY(showsNumber(pages.first(), Foot, 1, total, 2));
                QVERIFY(showsNumber(pages.last(), Foot, total, total, 2));
            }
        }
    }

    // Each file within --max-bytes: a JPEG at a lower quality first, then pages of fewer lines;
    // a PNG in pages of fewer lines. Every line is still shown once.
    void maxBytes_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("part"); // of the size at the quality asked, in one picture
        QTest::addColumn<bool>("cut");
        QTest::newRow("JPEG at a lower quality") << "jpg" << 0.85 << false;
        QTest::newRow("JPEG of fewer lines") << "jpg" << 0.3 << true;
        QTest::newRow("PNG of fewer lines") << "png" << 0.4 << true;
    }

    void maxBytes() {
        QFETCH(QString, format);
        QFETCH(double, part);
        QFETCH(bool, cut);
        writeText("post.txt", longPost(60));
        const QStringList args{"--no-footer", "--scale", "2", "--format",
                               format == QLatin1String("png") ? "png" : "jpeg"};
        QCOMPARE(convert(args + QStringList{"-o", "whole." + format, "post.txt"}).exitCode, 0);
        const qint64 limit = qint64(QFileInfo(file("whole." + format)).size() * part);
        QVERIFY(QDir(work_).mkdir("pages"));
        const Result r = convert(
            args + QStringList{"--max-bytes", QString::number(limit), "-d", "pages", "post.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());

        const QList<QImage> pages = pagesIn("pages", "post", format);
        QCOMPARE(pages.size() > 1, cut);
        for (qsizetype i = 1; i <= pages.size(); ++i) {
            const QString name = file(QStringLiteral("pages/post-%1.%2").arg(i).arg(format));
            QVERIFY2(QFileInfo(name).size() <= limit, qPrintable(name));
            if (format == QLatin1String("jpg")) {
                QVERIFY(jpegIsWhole(name));
                const int quality = jpegQuality(name);
                QVERIFY2(quality >= picture::LowestQuality && quality <= 75, qPrintable(name));
                if (!cut)
                    QVERIFY(quality < 75);
            }
        }
        const int foot = 2 * picture::ExtraHeight;
        const int pitch = pitchAt(2);
        if (format == QLatin1String("png")) {
            const QString lines = linesOnceEach(pages, QImage(file("whole.png")), pitch, foot);
            QVERIFY2(lines.isEmpty(), qPrintable(lines));
        } else {
            int rows = 0; // a JPEG's rows are not the raster's: its pages' heights add up
            for (const QImage& page : pages) {
                QCOMPARE((page.height() - foot) % pitch, 0);
                rows += page.height() - foot;
            }
            QCOMPARE(rows, decodeJpeg(file("whole.jpg")).height() - foot);
        }
    }

    // A line that does not fit even alone on a page fails its text: nothing is written, an old
    // page is left as it was.
    void lineTooLarge() {
        writeText("post.txt", longPost(20));
        QFile old(file("post-1.jpg"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an old picture");
        old.close();
        const Result r = convert({"--max-bytes", "1000", "post.txt"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("post.txt: Line 1 alone on a page takes more than 1000 "
                                   "bytes.\n"));
        QCOMPARE(filesIn(work_), QStringList({"post-1.jpg", "post.txt"}));
        QCOMPARE(readFile(file("post-1.jpg")), QByteArray("an old picture"));
    }
};

QTEST_MAIN(PresetsTest)
#include "tst_presets.moc"
