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
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        const int width = textarea::PictureWidth;
        QTest::newRow("defaults: standard input to output")
            << QStringList() << false << int(Command::Convert)
            << QStringList{"inputs=-", QStringLiteral("width=%1").arg(width), "scale=1",
                           "page=0", "bytes=0", "png=0", "quality=75", "footer=1",
                           "numbers=1"};
        QTest::newRow("pages at ratio 2, two files")
            << QStringList{"--scale", "2", "--page-height", "2000", "a.txt", "b.txt"} << true
            << int(Command::Convert) << QStringList{"inputs=a.txt,b.txt", "scale=2", "page=2000"};
        QTest::newRow("pages without numbers")
            << QStringList{"--page-height", "2000", "--no-page-numbers", "a.txt"} << false
            << int(Command::Convert) << QStringList{"page=2000", "numbers=0"};
        QTest::newRow("a size limit makes pages")
            << QStringList{"--max-bytes", "20000", "a.txt"} << false << int(Command::Convert)
            << QStringList{"page=65500", "bytes=20000", "quality=75"};
        QTest::newRow("PNG named by its output")
            << QStringList{"-o", "x.PNG", "a.txt"} << false << int(Command::Convert)
            << QStringList{"png=1", "output=x.PNG"};
        QTest::newRow("no footer, a folder, a quality")
            << QStringList{"--no-footer", "-d", "out", "--quality", "90", "a.txt"} << false
            << int(Command::Convert) << QStringList{"footer=0", "dir=out", "quality=90"};
        QTest::newRow("help") << QStringList{"--help"} << true << int(Command::Print)
                              << QStringList{"--page-height <PIXELS>", "--scale <RATIO>"};
        QTest::newRow("version") << QStringList{"--version"} << true << int(Command::Print)
                                 << QStringList{QCoreApplication::applicationVersion()};
        const auto refused = [](const char* name, const QStringList& args, const QString& says,
                                bool terminal = false) {
            QTest::newRow(name) << args << terminal << int(Command::UsageError) << QStringList{says};
        };
        refused("unknown option", {"--bogus"}, "Unknown option 'bogus'.");
        refused("quality of a PNG", {"--format", "png", "--quality", "90", "a.txt"},
                "--quality is for JPEG, not PNG");
        refused("scale too large", {"--scale", "5"}, "--scale: '5' is not a ratio from 1 to 4");
        refused("page shorter than the band at ratio 2", {"--scale", "2", "--page-height", "260"},
                "--page-height: '260' is not a number of pixels from 261 to 65500");
        refused("one output for two files", {"-o", "x.jpg", "a", "b"},
                "--output takes a single FILE");
        refused("output and folder", {"-o", "x.jpg", "-d", "out", "a"},
                "--output and --output-dir exclude each other");
        refused("pages to standard output", {"-o", "-", "--page-height", "500", "a"},
                "--page-height writes files, not standard output");
        refused("no bytes", {"--max-bytes", "0", "a"},
                "--max-bytes: '0' is not a number of bytes (1 or more)");
        refused("bytes with a unit", {"--max-bytes", "5MB", "a"},
                "--max-bytes: '5MB' is not a number of bytes (1 or more)");
        refused("size limit to standard output", {"--max-bytes", "20000"},
                "--max-bytes writes files: give --output");
        refused("picture to a terminal", {}, "will not write a picture to a terminal: give --output",
                true);
        refused("unknown encoding", {"--encoding", "NOPE-1", "a"},
                "--encoding: 'NOPE-1' is not an encoding iconv knows");
        refused("not a colour", {"--color", "nocolour", "a"},
                "--color: 'nocolour' is not a colour (a name or #rrggbb)");
        refused("no format", {"--format", "gif", "a"}, "--format: 'gif' is not jpeg or png");
    }

    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, terminal);
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        const Command c = convert::parseCommandLine(QStringList{"zorna-convert"} + args, terminal);
        QCOMPARE(int(c.kind), kind);
        if (kind == Command::UsageError) {
            QCOMPARE(c.text, expected.first());
            return;
        }
        if (kind == Command::Print) {
            for (const QString& part : expected)
                QVERIFY2(c.text.contains(part), qPrintable(part));
            return;
        }
        const convert::Options& o = c.options;
        const QStringList values = {
            "inputs=" + o.inputs.join(','),
            QStringLiteral("width=%1").arg(o.width),
            QStringLiteral("scale=%1").arg(o.scale),
            QStringLiteral("page=%1").arg(o.pageHeight),
            QStringLiteral("bytes=%1").arg(o.maxBytes),
            QStringLiteral("png=%1").arg(o.stored.png),
            QStringLiteral("quality=%1").arg(o.stored.quality),
            QStringLiteral("footer=%1").arg(o.footer),
            QStringLiteral("numbers=%1").arg(o.pageNumbers),
            "dir=" + o.outputDir,
            "output=" + o.output,
        };
        for (const QString& pair : expected)
            QVERIFY2(values.contains(pair), qPrintable(pair + " not in " + values.join(' ')));
    }
};

QTEST_MAIN(OptionsTest)
#include "tst_options.moc"
