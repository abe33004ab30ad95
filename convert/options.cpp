/*
 * Turns the converter's arguments into a Command. Help, version and the --for list become text to
 * print, a bad value becomes a one-line usage error, and everything else fills Options. The small
 * readers pixels, bytes and colour each check one option's value and throw UsageFailure, which
 * parseCommandLine catches in one place, so any check can stop parsing at once. Order matters: a
 * platform's figures are set first so that options given later override them, and the page height
 * is worked out only once width and scale are final. pictureFor and pageOf then name the files a
 * conversion writes.
 */
#include "convert/options.h"

#include "convert/platforms.h"
#include "lib/fonts/fonts.h"
#include "lib/picture/jpegwriter.h"
#include "lib/text/codepage.h"
#include "lib/textarea/textarea.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>

namespace convert {
namespace {

// Carries a usage error's one-line message out of the readers and checks, up to the single catch
// in parseCommandLine.
struct UsageFailure {
    QString message;
};

// Accepts a whole number from least to JpegWriter::MaxDimension and throws on anything else,
// including text that is not a number. The message names the option by the last of its names.
int pixels(const QCommandLineParser& parser, const QCommandLineOption& option, int least) {
    const QString value = parser.value(option);
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < least || n > JpegWriter::MaxDimension)
        throw UsageFailure{QStringLiteral("--%1: '%2' is not a number of pixels from %3 to %4")
                               .arg(option.names().constLast(), value)
                               .arg(least)
                               .arg(JpegWriter::MaxDimension)};
    return n;
}

// A byte count of 1 or more, read as qint64 so that limits beyond int's range still fit.
qint64 bytes(const QCommandLineParser& parser, const QCommandLineOption& option) {
    const QString value = parser.value(option);
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < 1)
        throw UsageFailure{QStringLiteral("--%1: '%2' is not a number of bytes (1 or more)")
                               .arg(option.names().constLast(), value)};
    return n;
}

// Accepts whatever QColor::isValidColorName accepts, names and # forms alike, and throws on the
// rest.
QColor colour(const QCommandLineParser& parser, const QCommandLineOption& option) {
    const QString value = parser.value(option);
    if (!QColor::isValidColorName(value))
        throw UsageFailure{QStringLiteral("--%1: '%2' is not a colour (a name or #rrggbb)")
                               .arg(option.names().constLast(), value)};
    return QColor(value);
}

} // namespace

// Returns early, with default Options, for --help, --version and --for list. Because these are
// checked before the other options are read, an invalid value elsewhere on the line does not stop
// them; an unknown option still does.
Command parseCommandLine(const QStringList& arguments, bool standardOutputIsTerminal) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts texts to JPEG pictures as Zorna Text to Image does: the same font, colours, "
        "width, line breaking and footer lines, byte for byte."));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Text to convert: in the encoding its byte-order mark names, else in the "
                       "locale's code page. None, or -, reads standard input and writes standard "
                       "output. FILE.txt gives FILE.jpg beside it."),
        QStringLiteral("[FILE...]"));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write the picture of the one FILE to OUTPUT; - for standard output."),
        QStringLiteral("OUTPUT"));
    const QCommandLineOption dirOption({QStringLiteral("d"), QStringLiteral("output-dir")},
                                       QStringLiteral("Write the pictures into DIR."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption encodingOption(
        QStringLiteral("encoding"),
        QStringLiteral("Read the texts in ENCODING (GB18030, BIG5, UTF-16, ...: any iconv knows)."),
        QStringLiteral("ENCODING"));
    const QCommandLineOption fontOption(QStringLiteral("font"),
                                        QStringLiteral("Font family (default Tahoma)."),
                                        QStringLiteral("FAMILY"));
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Font height in pixels (default 14)."),
                                        QStringLiteral("PIXELS"));
    const QCommandLineOption boldOption(QStringLiteral("bold"), QStringLiteral("Bold font."));
    const QCommandLineOption italicOption(QStringLiteral("italic"), QStringLiteral("Italic font."));
    const QCommandLineOption colorOption(QStringLiteral("color"),
                                         QStringLiteral("Text colour: a colour name or #rrggbb."),
                                         QStringLiteral("COLOR"));
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        QStringLiteral("Background colour: a colour name or #rrggbb."), QStringLiteral("COLOR"));
    const QCommandLineOption widthOption(
        QStringLiteral("width"),
        QStringLiteral("Picture width in pixels (default %1, the window's).")
            .arg(textarea::PictureWidth),
        QStringLiteral("PIXELS"));
    const QCommandLineOption noFooterOption(
        QStringLiteral("no-footer"),
        QStringLiteral("Leave out the three footer lines (for a text copy the window wrote)."));
    const QCommandLineOption pageOption(
        QStringLiteral("page-height"),
        QStringLiteral("Cut the text into pages of whole lines, each at most PIXELS high with "
                       "its blank band: FILE-1.jpg, FILE-2.jpg, ..."),
        QStringLiteral("PIXELS"));
    const QCommandLineOption noNumbersOption(
        QStringLiteral("no-page-numbers"),
        QStringLiteral("Leave out the page numbers (\"2/5\") drawn in the band of each page."));
    const QCommandLineOption maxBytesOption(
        QStringLiteral("max-bytes"),
        QStringLiteral("Keep each page's file within BYTES: a JPEG at a lower quality, down to 50, "
                       "then pages of fewer lines. Makes pages."),
        QStringLiteral("BYTES"));
    const QCommandLineOption forOption(
        QStringLiteral("for"),
        QStringLiteral("Make the pictures for where they are posted: weibo, x, mastodon or "
                       "xiaohongshu sets --scale 2, the size of the pages and --max-bytes; any "
                       "of them given as well overrides the platform's. 'list' shows each "
                       "platform's figures and where they come from."),
        QStringLiteral("NAME"));
    const QCommandLineOption aspectOption(
        QStringLiteral("aspect"),
        QStringLiteral("Pages of the shape W:H, such as 3:4: each as high as the width times H / "
                       "W, the background below its last line."),
        QStringLiteral("W:H"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Device pixels to a pixel, 1 to 4 (default 1): the window's picture on a "
                       "screen of that ratio; 2 for phones."),
        QStringLiteral("RATIO"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("jpeg or png (default: png for an OUTPUT ending in .png, else jpeg)."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
                                           QStringLiteral("JPEG quality, 1 to 100 (default 75)."),
                                           QStringLiteral("N"));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress line."));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Convert a batch in N processes at once (default: one for each processor "
                       "this process may use)."),
        QStringLiteral("N"));
    parser.addOptions({outputOption,     dirOption,    encodingOption, fontOption,
                       sizeOption,       boldOption,   italicOption,   colorOption,
                       backgroundOption, widthOption,  noFooterOption, pageOption,
                       noNumbersOption,  forOption,    aspectOption,   maxBytesOption,
                       scaleOption,      formatOption, qualityOption,  quietOption,
                       jobsOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    // options is a reference into command, so each step below fills the Command that is returned.
    Command command;
    Options& options = command.options;
    try {
        // Unknown options and missing values fail here, before --help is looked at.
        if (!parser.parse(arguments))
            throw UsageFailure{parser.errorText()};
        if (parser.isSet(helpOption))
            return {Command::Print, {}, parser.helpText()};
        if (parser.isSet(versionOption))
            return {Command::Print,
                    {},
                    QCoreApplication::applicationName() + QLatin1Char(' ') +
                        QCoreApplication::applicationVersion() + QLatin1Char('\n')};
        // Null when no platform is named; mostRows then gives MaxDimension alone as the limit.
        const Platform* where = nullptr;
        if (parser.isSet(forOption)) {
            const QString name = parser.value(forOption);
            // 'list' is checked before the lookup, and its table uses the default width, not
            // --width.
            if (name == QLatin1String("list"))
                return {Command::Print, {}, platformTable(textarea::PictureWidth)};
            where = platform(name);
            if (!where) {
                QStringList names;
                for (const Platform& p : platforms())
                    names << QLatin1String(p.name);
                throw UsageFailure{QStringLiteral("--for: '%1' is not one of %2 or list")
                                       .arg(name, names.join(QStringLiteral(", ")))};
            }
            // Set before --scale and --max-bytes are read, so that those options, when given,
            // overwrite the platform's figures.
            options.platform = QLatin1String(where->title);
            options.perPost = int(where->perPost.value);
            options.scale = PlatformScale;
            options.maxBytes = where->bytes.value;
        }
        // Any font option starts from the default font, changes only what is asked, then gets the
        // Chinese fallback; with none of them the default is kept as it is.
        options.font = textarea::defaultFont();
        if (parser.isSet(fontOption) || parser.isSet(sizeOption) || parser.isSet(boldOption) ||
            parser.isSet(italicOption)) {
            QFont chosen = options.font;
            if (parser.isSet(fontOption))
                chosen.setFamily(parser.value(fontOption));
            if (parser.isSet(sizeOption))
                chosen.setPixelSize(pixels(parser, sizeOption, 1));
            if (parser.isSet(boldOption))
                chosen.setBold(true);
            if (parser.isSet(italicOption))
                chosen.setItalic(true);
            options.font = withChineseFallback(chosen);
        }
        if (parser.isSet(encodingOption)) {
            // An unknown encoding stops here, before any file is read.
            options.encoding = parser.value(encodingOption).toLatin1();
            if (!codepage::isKnown(options.encoding))
                throw UsageFailure{QStringLiteral("--encoding: '%1' is not an encoding iconv knows")
                                       .arg(parser.value(encodingOption))};
        }
        if (parser.isSet(colorOption))
            options.color = colour(parser, colorOption);
        if (parser.isSet(backgroundOption))
            options.background = colour(parser, backgroundOption);
        options.width =
            parser.isSet(widthOption) ? pixels(parser, widthOption, 1) : textarea::PictureWidth;
        options.footer = !parser.isSet(noFooterOption);
        if (parser.isSet(scaleOption)) {
            bool ok = false;
            // Fractions are allowed, such as 1.5; the range test is written negated so that any
            // value failing both comparisons is refused too.
            options.scale = parser.value(scaleOption).toDouble(&ok);
            if (!ok || !(options.scale >= 1 && options.scale <= 4))
                throw UsageFailure{QStringLiteral("--scale: '%1' is not a ratio from 1 to 4")
                                       .arg(parser.value(scaleOption))};
        }
        // The first of these that is given makes pages, and is named where pages cannot go.
        QString pagesBy;
        // The list order decides the name: with --page-height and --for both given, the errors
        // below name --page-height.
        for (const QCommandLineOption* option :
             {&pageOption, &forOption, &aspectOption, &maxBytesOption})
            if (pagesBy.isEmpty() && parser.isSet(*option))
                pagesBy = QStringLiteral("--") + option->names().constLast();
        // Read after --for, so a given --max-bytes replaces the platform's figure.
        if (parser.isSet(maxBytesOption))
            options.maxBytes = bytes(parser, maxBytesOption);
        if (parser.isSet(aspectOption) && parser.isSet(pageOption))
            throw UsageFailure{QStringLiteral("--aspect and --page-height exclude each other")};
        // band and wide are in device pixels: width 500 at scale 2 gives wide 1000.
        const int band = qRound(picture::ExtraHeight * options.scale);
        const int wide = qRound(options.width * options.scale); // device pixels
        // A side of 0 means the platform names none, so only a known side can refuse the width.
        if (where && where->side.value && wide > where->side.value)
            throw UsageFailure{QStringLiteral("--for %1: pictures %2 pixels wide pass its "
                                              "longest side, %3 (give a smaller --width or "
                                              "--scale)")
                                   .arg(QLatin1String(where->name))
                                   .arg(wide)
                                   .arg(where->side.value)};
        // A platform's limits hold whatever else is asked; its shape gives way to a height.
        const int most = mostRows(where, wide);
        // --page-height wins over a platform's shape. Values under band + 1 fail in pixels, while
        // values above the platform's limit are lowered to most without an error.
        if (parser.isSet(pageOption)) {
            options.pageHeight = qMin(most, pixels(parser, pageOption, band + 1));
        } else if (parser.isSet(aspectOption) || (where && where->aspectWidth)) {
            // The platform's shape, if any, is the starting point; a given --aspect replaces it.
            int w = where ? where->aspectWidth : 0, h = where ? where->aspectHeight : 0;
            if (parser.isSet(aspectOption)) {
                // Up to four digits a side keeps the product with the width small; a 0 on either
                // side fails below.
                static const QRegularExpression shape(
                    QStringLiteral("^([0-9]{1,4}):([0-9]{1,4})$"));
                const QRegularExpressionMatch m = shape.match(parser.value(aspectOption));
                w = m.hasMatch() ? m.captured(1).toInt() : 0;
                h = m.hasMatch() ? m.captured(2).toInt() : 0;
                if (!w || !h)
                    throw UsageFailure{QStringLiteral("--aspect: '%1' is not a shape W:H of two "
                                                      "whole numbers, such as 3:4")
                                           .arg(parser.value(aspectOption))};
            }
            // For example, 3:4 at wide 1000 gives round(1000 × 4 / 3) = 1333 rows, and pageExact
            // makes every page that tall.
            options.pageHeight = aspectRows(w, h, wide);
            options.pageExact = true;
            // Unlike --page-height, a shape is not lowered to fit. One too tall for the platform
            // or MaxDimension, or no taller than the band, is an error.
            if (options.pageHeight > most || options.pageHeight <= band)
                throw UsageFailure{QStringLiteral("--aspect: %1:%2 pages %3 pixels wide are %4 "
                                                  "high, not from %5 to %6")
                                       .arg(w)
                                       .arg(h)
                                       .arg(wide)
                                       .arg(options.pageHeight)
                                       .arg(band + 1)
                                       .arg(most)};
        } else if (!pagesBy.isEmpty()) {
            // Reached for --for without a shape, or for --max-bytes alone: pages as tall as
            // allowed. For example, Mastodon's 8,294,400 pixels at wide 1000 give 8294 rows when
            // MaxDimension is not smaller.
            options.pageHeight = most;
        }
        // Catches a height from most that leaves no room, such as a platform's pixel limit divided
        // by a very wide picture. pagesBy is not empty here, since each path that sets pageHeight
        // has one of its options given.
        if (options.pageHeight && options.pageHeight <= band)
            throw UsageFailure{QStringLiteral("%1: pages %2 pixels wide can be %3 high at most, "
                                              "too little for a line and the band")
                                   .arg(pagesBy)
                                   .arg(wide)
                                   .arg(options.pageHeight)};
        options.pageNumbers = !parser.isSet(noNumbersOption);
        const QString format = parser.value(formatOption);
        if (parser.isSet(formatOption) && format != QLatin1String("jpeg") &&
            format != QLatin1String("png"))
            throw UsageFailure{QStringLiteral("--format: '%1' is not jpeg or png").arg(format)};
        // Without --format, only an --output ending in .png (in any case) gives PNG; pictures
        // written beside their inputs are JPEG.
        options.stored.png =
            parser.isSet(formatOption)
                ? format == QLatin1String("png")
                : parser.value(outputOption).endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
        // --quality with PNG output, whether asked by --format or by an .png name, is refused
        // rather than ignored.
        if (parser.isSet(qualityOption)) {
            if (options.stored.png)
                throw UsageFailure{QStringLiteral("--quality is for JPEG, not PNG")};
            bool ok = false;
            options.stored.quality = parser.value(qualityOption).toInt(&ok);
            if (!ok || options.stored.quality < 1 || options.stored.quality > 100)
                throw UsageFailure{QStringLiteral("--quality: '%1' is not a number from 1 to 100")
                                       .arg(parser.value(qualityOption))};
        }
        options.quiet = parser.isSet(quietOption);
        // jobs stays 0 when not given, which Options reads as one per processor.
        if (parser.isSet(jobsOption)) {
            bool ok = false;
            options.jobs = parser.value(jobsOption).toInt(&ok);
            if (!ok || options.jobs < 1 || options.jobs > MostJobs)
                throw UsageFailure{QStringLiteral("--jobs: '%1' is not a number from 1 to %2")
                                       .arg(parser.value(jobsOption))
                                       .arg(MostJobs)};
        }
        options.outputDir = parser.value(dirOption);
        options.output = parser.value(outputOption);
        options.inputs = parser.positionalArguments();
        // No FILE reads standard input.
        if (options.inputs.isEmpty())
            options.inputs << QStringLiteral("-");
        if (parser.isSet(outputOption) && options.inputs.size() > 1)
            throw UsageFailure{QStringLiteral("--output takes a single FILE")};
        if (parser.isSet(outputOption) && parser.isSet(dirOption))
            throw UsageFailure{QStringLiteral("--output and --output-dir exclude each other")};
        if (parser.isSet(outputOption) && options.output.isEmpty())
            throw UsageFailure{QStringLiteral("--output: an empty name")};
        // Pages become several files, so an explicit standard output cannot take them.
        if (options.pageHeight && options.output == QLatin1String("-"))
            throw UsageFailure{QStringLiteral("%1 writes files, not standard output").arg(pagesBy)};
        // Standard output is also used when no --output is given and an input is "-".
        const bool toStandardOutput =
            options.output == QLatin1String("-") ||
            (options.output.isEmpty() && options.inputs.contains(QLatin1String("-")));
        if (toStandardOutput && options.pageHeight)
            throw UsageFailure{QStringLiteral("%1 writes files: give --output").arg(pagesBy)};
        // The caller says whether standard output is a terminal; picture bytes are not written to
        // one.
        if (toStandardOutput && standardOutputIsTerminal)
            throw UsageFailure{
                QStringLiteral("will not write a picture to a terminal: give --output")};
    } catch (const UsageFailure& failure) {
        return {Command::UsageError, {}, failure.message};
    }
    // A face that is not installed is drawn in another: the converter warns and goes on.
    if (parser.isSet(fontOption) && !QFontDatabase::hasFamily(parser.value(fontOption)))
        options.missingFont = parser.value(fontOption);
    return command;
}

// Only '/' separates folders, and the extension is what follows the last dot of the file name,
// unless that dot comes first: ".notes" gives ".notes.jpg". "texts/poem.txt" gives
// "texts/poem.jpg", or folder/poem.jpg when a folder is given.
QString pictureFor(const QString& input, const QString& folder, bool png) {
    const qsizetype slash = input.lastIndexOf(QLatin1Char('/'));
    QString name = input.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    name += png ? QStringLiteral(".png") : QStringLiteral(".jpg");
    if (!folder.isEmpty())
        return QDir(folder).filePath(name);
    return input.left(slash + 1) + name;
}

// The number goes before the extension: "out/poem.jpg" gives "out/poem-2.jpg". A name with no dot,
// a dot only in a folder name, or a leading dot gets it at the end, so "out/.jpg" gives
// "out/.jpg-2".
QString pageOf(const QString& picture, int page) {
    const qsizetype slash = picture.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = picture.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = picture.size();
    return picture.left(dot) + QLatin1Char('-') + QString::number(page) + picture.mid(dot);
}

} // namespace convert
