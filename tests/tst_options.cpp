// The converter's command line read into its options, without a process.

#include "convert/options.h"
#include "lib/textarea/textarea.h"
#include "support.h"

#include <QTest>

using namespace testing;
using convert::Command;

class OptionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startLikeTheProgram(); }

    // Each row: the arguments, whether standard output is a terminal, and what comes of them:
    // for a conversion its values as "name=value" pairs, else the text printed or said.
    void commandLine_data() {
        // Each row fills four columns; kind holds a Command kind as an int, and commandLine reads
        // expected differently for each kind.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        // The default width comes from the picture library's constant, so the defaults row and the
        // shape row follow it if the constant changes.
        const int width = textarea::PictureWidth;
        // With no arguments and no terminal, input and output are both standard streams, shown by
        // the single input "-". Every pair the check builds is listed here except exact, post,
        // platform, dir and output.
        QTest::newRow("defaults: standard input to output")
            << QStringList() << false << int(Command::Convert)
            << QStringList{"inputs=-",   QStringLiteral("width=%1").arg(width),
                           "scale=1",    "page=0",
                           "bytes=0",    "png=0",
                           "quality=75", "footer=1",
                           "numbers=1",  "jobs=0"};
        // terminal is true here, but naming files as inputs makes this a conversion rather than
        // the refusal in the "picture to a terminal" row.
        QTest::newRow("pages at ratio 2, two files")
            << QStringList{"--scale", "2", "--page-height", "2000", "a.txt", "b.txt"} << true
            << int(Command::Convert) << QStringList{"inputs=a.txt,b.txt", "scale=2", "page=2000"};
        QTest::newRow("a batch in three processes")
            << QStringList{"-j", "3", "a.txt", "b.txt"} << false << int(Command::Convert)
            << QStringList{"jobs=3"};
        QTest::newRow("pages without numbers")
            << QStringList{"--page-height", "2000", "--no-page-numbers", "a.txt"} << false
            << int(Command::Convert) << QStringList{"page=2000", "numbers=0"};
        // A byte limit alone turns on pages. The page height becomes 65500, the top of the range
        // the page-height messages give, and quality stays at its default of 75.
        QTest::newRow("a size limit makes pages")
            << QStringList{"--max-bytes", "20000", "a.txt"} << false << int(Command::Convert)
            << QStringList{"page=65500", "bytes=20000", "quality=75"};
        // --for x brings its own scale, page height, byte limit and pictures per post. platform
        // holds the shown name X, not the argument x.
        QTest::newRow("a platform")
            << QStringList{"--for", "x", "a.txt"} << false << int(Command::Convert)
            << QStringList{"scale=2",       "page=4096", "exact=0",
                           "bytes=5000000", "post=4",    "platform=X"};
        // 7722 matches the Mastodon pixel count in the presets test: at 1074 pixels wide (ratio
        // 2), 1074 × 7722 = 8293428 stays within 8294400, and one more row would pass it.
        QTest::newRow("a platform's pixels")
            << QStringList{"--for", "mastodon", "a.txt"} << false << int(Command::Convert)
            << QStringList{"scale=2", "page=7722", "bytes=16000000", "post=4"};
        // A 3:4 shape at 1074 pixels wide gives 1074 × 4 / 3 = 1432 rows, and exact=1 makes every
        // page that height. This platform sets no byte limit and no pictures per post.
        QTest::newRow("a platform's shape")
            << QStringList{"--for", "xiaohongshu", "a.txt"} << false << int(Command::Convert)
            << QStringList{"scale=2", "page=1432", "exact=1", "bytes=0", "post=0"};
        // Options given beside --for win over the platform's values, while the page height the
        // platform set stays.
        QTest::newRow("options over a platform's")
            << QStringList{"--for", "x", "--scale", "1", "--max-bytes", "900000", "a.txt"} << false
            << int(Command::Convert) << QStringList{"scale=1", "page=4096", "bytes=900000"};
        // An explicit height replaces the platform's shape, so pages are no longer of exact
        // height.
        QTest::newRow("a height over a platform's shape")
            << QStringList{"--for", "xiaohongshu", "--page-height", "2000", "a.txt"} << false
            << int(Command::Convert) << QStringList{"page=2000", "exact=0"};
        // A height over the platform's longest side is brought down to that side, so 9000 becomes
        // 4096.
        QTest::newRow("a height within a platform's side")
            << QStringList{"--for", "x", "--page-height", "9000", "a.txt"} << false
            << int(Command::Convert) << QStringList{"page=4096"};
        // At ratio 1, a 1:1 shape makes the page as high as the picture is wide.
        QTest::newRow("a shape alone")
            << QStringList{"--aspect", "1:1", "a.txt"} << false << int(Command::Convert)
            << QStringList{"scale=1", QStringLiteral("page=%1").arg(width), "exact=1", "bytes=0"};
        // The format follows the output's extension whatever its case.
        QTest::newRow("PNG named by its output")
            << QStringList{"-o", "x.PNG", "a.txt"} << false << int(Command::Convert)
            << QStringList{"png=1", "output=x.PNG"};
        QTest::newRow("no footer, a folder, a quality")
            << QStringList{"--no-footer", "-d", "out", "--quality", "90", "a.txt"} << false
            << int(Command::Convert) << QStringList{"footer=0", "dir=out", "quality=90"};
        // Help is printed even to a terminal; only these two option lines are checked within its
        // text.
        QTest::newRow("help") << QStringList{"--help"} << true << int(Command::Print)
                              << QStringList{"--page-height <PIXELS>", "--scale <RATIO>"};
        // Each platform is listed under its shown name, along with phrases that say where its
        // figures come from.
        QTest::newRow("platforms") << QStringList{"--for", "list"} << false << int(Command::Print)
                                   << QStringList{"weibo (Weibo)",
                                                  "x (X)",
                                                  "mastodon (Mastodon)",
                                                  "xiaohongshu (Xiaohongshu)",
                                                  "reported by third parties",
                                                  "no official figure",
                                                  "X API documentation"};
        QTest::newRow("version") << QStringList{"--version"} << true << int(Command::Print)
                                 << QStringList{QCoreApplication::applicationVersion()};
        // Refusals compare the message exactly. terminal defaults to false, and only the terminal
        // row overrides it.
        const auto refused = [](const char* name, const QStringList& args, const QString& says,
                                bool terminal = false) {
            QTest::newRow(name) << args << terminal << int(Command::UsageError)
                                << QStringList{says};
        };
        refused("unknown option", {"--bogus"}, "Unknown option 'bogus'.");
        refused("quality of a PNG", {"--format", "png", "--quality", "90", "a.txt"},
                "--quality is for JPEG, not PNG");
        refused("scale too large", {"--scale", "5"}, "--scale: '5' is not a ratio from 1 to 4");
        // The shape rows show a least height of 131 at ratio 1; at ratio 2 it is 261, so 260 falls
        // one short.
        refused("page shorter than the band at ratio 2", {"--scale", "2", "--page-height", "260"},
                "--page-height: '260' is not a number of pixels from 261 to 65500");
        refused("one output for two files", {"-o", "x.jpg", "a", "b"},
                "--output takes a single FILE");
        refused("output and folder", {"-o", "x.jpg", "-d", "out", "a"},
                "--output and --output-dir exclude each other");
        // "-o -" names standard output, where separate pages cannot go.
        refused("pages to standard output", {"-o", "-", "--page-height", "500", "a"},
                "--page-height writes files, not standard output");
        refused("no bytes", {"--max-bytes", "0", "a"},
                "--max-bytes: '0' is not a number of bytes (1 or more)");
        refused("bytes with a unit", {"--max-bytes", "5MB", "a"},
                "--max-bytes: '5MB' is not a number of bytes (1 or more)");
        // With no input named, the text comes from standard input and goes to standard output,
        // which a byte limit cannot write to.
        refused("size limit to standard output", {"--max-bytes", "20000"},
                "--max-bytes writes files: give --output");
        refused("no such platform", {"--for", "facebook", "a"},
                "--for: 'facebook' is not one of weibo, x, mastodon, xiaohongshu or list");
        refused("not a shape", {"--aspect", "3x4", "a"},
                "--aspect: '3x4' is not a shape W:H of two whole numbers, such as 3:4");
        refused("a shape of nothing", {"--aspect", "0:4", "a"},
                "--aspect: '0:4' is not a shape W:H of two whole numbers, such as 3:4");
        // 5:1 at 537 pixels wide gives 537 / 5 = 107.4, shown as 107, which is below the least
        // height of 131.
        refused("a shape too flat", {"--aspect", "5:1", "a"},
                "--aspect: 5:1 pages 537 pixels wide are 107 high, not from 131 to 65500");
        // Under --for x the picture is 1074 wide at ratio 2, so a 1:4 shape asks for 4296 rows,
        // past the platform's side of 4096.
        refused("a shape past a platform's side", {"--for", "x", "--aspect", "1:4", "a"},
                "--aspect: 1:4 pages 1074 pixels wide are 4296 high, not from 261 to 4096");
        refused("a shape and a height", {"--aspect", "3:4", "--page-height", "2000", "a"},
                "--aspect and --page-height exclude each other");
        // --width 2100 at the platform's ratio of 2 makes 4200 pixels, past the 4096 side.
        refused("wider than a platform's side", {"--for", "x", "--width", "2100", "a"},
                "--for x: pictures 4200 pixels wide pass its longest side, 4096 (give a smaller "
                "--width or --scale)");
        refused("a platform's pages to standard output", {"--for", "mastodon"},
                "--for writes files: give --output");
        // With no arguments and a terminal as output, the default conversion would write the
        // picture to the terminal.
        refused("picture to a terminal", {},
                "will not write a picture to a terminal: give --output", true);
        refused("unknown encoding", {"--encoding", "NOPE-1", "a"},
                "--encoding: 'NOPE-1' is not an encoding iconv knows");
        refused("not a colour", {"--color", "nocolour", "a"},
                "--color: 'nocolour' is not a colour (a name or #rrggbb)");
        refused("no format", {"--format", "gif", "a"}, "--format: 'gif' is not jpeg or png");
        // The defaults row shows a jobs value of 0, yet 0 given explicitly is refused.
        refused("no processes", {"--jobs", "0", "a"}, "--jobs: '0' is not a number from 1 to 256");
    }

    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, terminal);
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        // The program name is put first, as argv[0] would be, so args holds only what follows it.
        const Command c = convert::parseCommandLine(QStringList{"zorna-convert"} + args, terminal);
        QCOMPARE(int(c.kind), kind);
        // A usage error is compared whole against its one expected line.
        if (kind == Command::UsageError) {
            QCOMPARE(c.text, expected.first());
            return;
        }
        // Printed text is only searched for each expected part, so the help and list rows need not
        // match the full text.
        if (kind == Command::Print) {
            for (const QString& part : expected)
                QVERIFY2(c.text.contains(part), qPrintable(part));
            return;
        }
        const convert::Options& o = c.options;
        // Each option value is rendered as name=value, with flags as 0 or 1 and lists joined by
        // commas, so a row can list only the pairs it checks, in any order.
        const QStringList values = {
            "inputs=" + o.inputs.join(','),
            QStringLiteral("width=%1").arg(o.width),
            QStringLiteral("scale=%1").arg(o.scale),
            QStringLiteral("page=%1").arg(o.pageHeight),
            QStringLiteral("exact=%1").arg(o.pageExact),
            QStringLiteral("bytes=%1").arg(o.maxBytes),
            QStringLiteral("post=%1").arg(o.perPost),
            "platform=" + o.platform,
            QStringLiteral("png=%1").arg(o.stored.png),
            QStringLiteral("quality=%1").arg(o.stored.quality),
            QStringLiteral("footer=%1").arg(o.footer),
            QStringLiteral("numbers=%1").arg(o.pageNumbers),
            "dir=" + o.outputDir,
            "output=" + o.output,
            QStringLiteral("jobs=%1").arg(o.jobs),
        };
        // The failure message shows the whole rendered list, so a mismatch reveals the actual
        // value.
        for (const QString& pair : expected)
            QVERIFY2(values.contains(pair), qPrintable(pair + " not in " + values.join(' ')));
    }
};

QTEST_MAIN(OptionsTest)
#include "tst_options.moc"
