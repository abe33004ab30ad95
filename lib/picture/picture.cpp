#include "lib/picture/picture.h"

#include "lib/base/exception.h"
#include "lib/base/profile.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/pngwriter.h"
#include "lib/textarea/memo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <map>
#include <optional>

namespace picture {
namespace {

// Known before any raster is made: refuse what the encoder would refuse.
void checkSize(qint64 width, qint64 height) {
    if (height > JpegWriter::MaxDimension || width > JpegWriter::MaxDimension)
        throw Exception(QStringLiteral("JPEG error #%1").arg(JpegWriter::ImageTooBig));
}

} // namespace

qint64 pictureHeight(const MemoSnapshot& snapshot) {
    return qint64(snapshot.linesHeight()) + snapshot.scaled(ExtraHeight);
}

namespace {

// A picture past the encoder's limit at the text area's ratio is drawn at the largest ratio that
// fits, never below 1: what converts on a screen of ratio 1 converts on every screen.
void fitToLimit(MemoSnapshot& snapshot) {
    const qreal asked = snapshot.scale();
    if (asked <= 1 || (pictureHeight(snapshot) <= JpegWriter::MaxDimension &&
                       snapshot.width() <= JpegWriter::MaxDimension))
        return;
    snapshot.setScale(1);
    const qreal height = qreal(pictureHeight(snapshot));
    const qreal most = qMax(height, qreal(snapshot.width()));
    qreal scale = qBound(qreal(1), JpegWriter::MaxDimension / most, asked);
    snapshot.setScale(scale);
    // Rounding up may pass the limit by a row or two.
    while (scale > 1 && (pictureHeight(snapshot) > JpegWriter::MaxDimension ||
                         snapshot.width() > JpegWriter::MaxDimension)) {
        scale = qMax(qreal(1), scale - 1 / most);
        snapshot.setScale(scale);
    }
}

QByteArray encode(int width, int height, const Encoding& encoding,
                  const std::function<void(QImage& band, int y0)>& paint,
                  const JpegWriter::Spill& spill = {}) {
    std::unique_ptr<RowEncoder> encoder;
    if (encoding.png)
        encoder = std::make_unique<PngWriter>(width, height);
    else
        encoder = std::make_unique<JpegWriter>(width, height, JpegWriter::Input::Rgb32,
                                               encoding.quality, spill);
    return compressInBands(*encoder, width, height, BandRows, paint);
}

int linesHeight(const MemoSnapshot& snapshot, const Page& page) {
    if (page.firstLine >= page.endLine)
        return 0;
    return snapshot.lineBottom(page.endLine - 1) - snapshot.lineTop(page.firstLine);
}

// A page as tall as its lines and the band.
int pageHeight(const MemoSnapshot& snapshot, const Page& page) {
    return linesHeight(snapshot, page) + snapshot.scaled(ExtraHeight);
}

// The number of a page of height rows, in the middle of its band: the text's face, size and
// colour, as readable as the lines above it. It starts at a whole device pixel, as a line does,
// so that its glyphs are the ones a line of text would show.
void drawNumber(QImage& band, int y0, const MemoSnapshot& snapshot, int height,
                const QString& number) {
    const int foot = snapshot.scaled(ExtraHeight);
    const int top = height - foot - y0; // the band's top in these rows
    if (top >= band.height() || top + foot <= 0)
        return;
    const qreal scale = snapshot.scale();
    const QFontMetricsF metrics(snapshot.font());
    const qreal x = std::round((snapshot.width() - metrics.horizontalAdvance(number) * scale) / 2);
    const qreal baseline =
        std::round(top + (foot - metrics.height() * scale) / 2 + metrics.ascent() * scale);
    QPainter painter(&band);
    painter.setFont(snapshot.font());
    painter.setPen(snapshot.textColor());
    painter.translate(x, baseline);
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, 0), number);
}

// Paints rows y0 .. of a page height rows tall.
std::function<void(QImage& band, int y0)>
pagePainter(const MemoSnapshot& snapshot, const Page& page, int height, const QString& number) {
    const int top = page.firstLine < page.endLine ? snapshot.lineTop(page.firstLine) : 0;
    return [&snapshot, page, height, number, top](QImage& band, int y0) {
        snapshot.paintLines(band, top + y0, page.firstLine, page.endLine);
        if (!number.isEmpty())
            drawNumber(band, y0, snapshot, height, number);
    };
}

// Rows of a page to weigh its qualities on: three bands, from the top, the middle and the end of
// its lines, or the whole page when it is not much taller.
class Sample {
public:
    Sample(const MemoSnapshot& snapshot, const MadePage& made) {
        const int lines = linesHeight(snapshot, made.page);
        std::vector<int> tops{0};
        int rows = made.height;
        if (made.height > 3 * BandRows) {
            tops = {0, qMax(0, (lines - BandRows) / 2), qMax(0, lines - BandRows)};
            rows = BandRows;
        }
        raster_ = QImage(snapshot.width(), rows * int(tops.size()), QImage::Format_RGB32);
        if (raster_.isNull())
            throw Exception(QStringLiteral("Out of system resources"));
        const auto paint = pagePainter(snapshot, made.page, made.height, made.number);
        for (size_t i = 0; i < tops.size(); ++i) {
            QImage band(raster_.scanLine(int(i) * rows), raster_.width(), rows,
                        raster_.bytesPerLine(), QImage::Format_RGB32);
            paint(band, tops[i]);
        }
    }

    int rows() const { return raster_.height(); }

    qint64 size(int quality) {
        qint64& bytes = sizes_[quality];
        if (!bytes) {
            JpegWriter writer(raster_.width(), raster_.height(), JpegWriter::Input::Rgb32, quality);
            writer.writeRows(raster_.constBits(), raster_.height(), raster_.bytesPerLine());
            bytes = writer.finish().size();
        }
        return bytes;
    }

private:
    QImage raster_;
    std::map<int, qint64> sizes_;
};

// A page's stream within maxBytes at the highest quality from start down, or none with the
// size it has (or is expected to have) at the lowest.
struct Fitted {
    QByteArray stream;
    int quality = 0;
    qint64 lowestSize = 0;
};

Fitted fit(const MemoSnapshot& snapshot, const MadePage& made, const Encoding& encoding,
           qint64 maxBytes, int start) {
    Encoding at = encoding;
    at.quality = start;
    QByteArray stream = compress(snapshot, made.page, at, made.height, made.number);
    if (maxBytes <= 0 || stream.size() <= maxBytes)
        return {stream, start, 0};
    const int lowest = qMin(LowestQuality, encoding.quality);
    if (encoding.png || start <= lowest)
        return {{}, 0, stream.size()};
    // Encoding the whole page at every step would cost a page each: a sample of its rows is
    // encoded at each lower quality instead, and the page's size expected to shrink as the
    // sample's does (lines of text are much alike). The page is encoded whole only at the first
    // quality expected to fit, with a little room; when the sample was wrong, the estimates go on
    // from what the page took.
    Sample sample(snapshot, made);
    qint64 known = stream.size();
    int knownAt = start;
    for (int quality = qMax(start - QualityStep, lowest);;
         quality = qMax(quality - QualityStep, lowest)) {
        const double expected = double(known) * sample.size(quality) / sample.size(knownAt);
        const bool worthTrying =
            expected <= 0.98 * maxBytes || (quality == lowest && expected <= 1.1 * maxBytes);
        if (worthTrying) {
            at.quality = quality;
            stream = compress(snapshot, made.page, at, made.height, made.number);
            if (stream.size() <= maxBytes)
                return {stream, quality, 0};
            known = stream.size();
            knownAt = quality;
        }
        if (quality == lowest)
            return {{}, 0, worthTrying ? known : qint64(expected)};
    }
}

} // namespace

QByteArray compress(TMemo& memo, const Encoding& encoding) {
    return compress(memo, encoding, {});
}

QByteArray compress(TMemo& memo, const Encoding& encoding,
                    const std::function<void(QByteArrayView piece)>& spill) {
    std::optional<MemoSnapshot> laidOut;
    {
        ProfileStage stage(&ConversionProfile::layout);
        laidOut.emplace(memo);
    }
    fitToLimit(*laidOut);
    const MemoSnapshot& snapshot = *laidOut;
    const qint64 height = pictureHeight(snapshot);
    checkSize(snapshot.width(), height);
    return encode(
        snapshot.width(), int(height), encoding,
        [&snapshot](QImage& band, int y0) { snapshot.paint(band, y0); }, spill);
}

int pageEnd(const MemoSnapshot& snapshot, int first, int pageHeight) {
    const int count = snapshot.lineCount();
    if (first >= count)
        return first;
    const int room = pageHeight - snapshot.scaled(ExtraHeight);
    const int top = snapshot.lineTop(first);
    if (snapshot.lineBottom(first) - top > room)
        throw Exception(QStringLiteral("Line %1 is taller than a page of %2 pixels")
                            .arg(first + 1)
                            .arg(pageHeight));
    int end = first + 1;
    while (end < count && snapshot.lineBottom(end) - top <= room)
        ++end;
    return end;
}

std::vector<Page> cutIntoPages(const MemoSnapshot& snapshot, int pageHeight) {
    std::vector<Page> pages;
    for (int first = 0; first < snapshot.lineCount();) {
        const int end = pageEnd(snapshot, first, pageHeight);
        pages.push_back({first, end});
        first = end;
    }
    if (pages.empty())
        pages.push_back({0, 0});
    return pages;
}

QByteArray compress(const MemoSnapshot& snapshot, const Page& page, const Encoding& encoding,
                    int height, const QString& number) {
    const qint64 rows = height > 0 ? height : qint64(pageHeight(snapshot, page));
    checkSize(snapshot.width(), rows);
    return encode(snapshot.width(), int(rows), encoding,
                  pagePainter(snapshot, page, int(rows), number));
}

QString pageNumber(int page, int pages) {
    return QStringLiteral("%1/%2").arg(page).arg(pages);
}

MadePage cutPage(const MemoSnapshot& snapshot, int first, const PageLimits& limits) {
    MadePage made;
    made.page = {first, pageEnd(snapshot, first, limits.height)};
    made.height = limits.exact ? limits.height : pageHeight(snapshot, made.page);
    return made;
}

MadePage makePage(const MemoSnapshot& snapshot, int first, const PageLimits& limits,
                  const Encoding& encoding, const QString& number, int end) {
    MadePage made = cutPage(snapshot, first, limits);
    made.number = number;
    if (made.page.endLine > end) {
        made.page.endLine = end;
        if (!limits.exact)
            made.height = pageHeight(snapshot, made.page);
    }
    for (;;) {
        Fitted fitted = fit(snapshot, made, encoding, limits.maxBytes, encoding.quality);
        if (!fitted.stream.isEmpty()) {
            made.stream = std::move(fitted.stream);
            made.quality = fitted.quality;
            return made;
        }
        const int lines = made.page.endLine - first;
        if (lines <= 1)
            throw Exception((lines ? QStringLiteral("Line %1 alone on a page takes more than %2 "
                                                    "bytes")
                                         .arg(first + 1)
                                   : QStringLiteral("A page without lines takes more than %1 "
                                                    "bytes"))
                                .arg(limits.maxBytes));
        // Fewer lines: about as many as the bytes allow, at least one less.
        const int kept = int(lines * 0.95 * double(limits.maxBytes) / double(fitted.lowestSize));
        made.page.endLine = first + qBound(1, kept, lines - 1);
        if (!limits.exact)
            made.height = pageHeight(snapshot, made.page);
    }
}

qint64 expectedSize(const MemoSnapshot& snapshot, const MadePage& made, const Encoding& encoding) {
    Sample sample(snapshot, made);
    return sample.size(encoding.quality) * made.height / sample.rows();
}

bool renumber(const MemoSnapshot& snapshot, MadePage& made, const PageLimits& limits,
              const Encoding& encoding, const QString& number) {
    made.number = number;
    Fitted fitted = fit(snapshot, made, encoding, limits.maxBytes,
                        made.quality ? made.quality : encoding.quality);
    made.stream = std::move(fitted.stream);
    made.quality = fitted.quality;
    return !made.stream.isEmpty();
}

std::vector<MadePage> makePages(const MemoSnapshot& snapshot, const PageLimits& limits,
                                const Encoding& encoding, bool numbered) {
    const int count = snapshot.lineCount();
    const auto number = [numbered](int page, int total) {
        return numbered && total > 1 ? pageNumber(page, total) : QString();
    };
    // A page's number needs how many pages there are, which pages cut shorter to fit change.
    // Each page is first numbered as if the rest took as many pages as the height cuts them
    // into or, once a page was cut shorter, as many as the lines a page has held so far make.
    std::vector<MadePage> pages;
    bool shortened = false;
    for (int first = 0; first < count || pages.empty();) {
        int rest = 0;
        for (int line = first; line < count; line = pageEnd(snapshot, line, limits.height))
            ++rest;
        if (shortened)
            rest = qMax(rest, int(std::ceil((count - first) * double(pages.size()) / first)));
        const int total = int(pages.size()) + qMax(1, rest);
        // After a page cut shorter, the next is tried at twice its lines at most, not at a
        // whole page's worth that would only be cut down again.
        const int end = shortened
                            ? first + 2 * (pages.back().page.endLine - pages.back().page.firstLine)
                            : INT_MAX;
        pages.push_back(
            makePage(snapshot, first, limits, encoding, number(int(pages.size()) + 1, total), end));
        const Page& page = pages.back().page;
        shortened = shortened || page.endLine < qMin(end, pageEnd(snapshot, first, limits.height));
        first = page.endLine;
    }
    // Then a page whose number was another is made again, at its quality or lower; one that no
    // longer fits is cut in two, which numbers every page anew.
    for (size_t i = 0; i < pages.size();) {
        const QString wanted = number(int(i) + 1, int(pages.size()));
        if (pages[i].number == wanted || renumber(snapshot, pages[i], limits, encoding, wanted)) {
            ++i;
            continue;
        }
        const int end = pages[i].page.endLine;
        pages[i] = makePage(snapshot, pages[i].page.firstLine, limits, encoding, wanted, end);
        for (int first = pages[i].page.endLine; first < end;) {
            pages.insert(pages.begin() + qsizetype(++i),
                         makePage(snapshot, first, limits, encoding, {}, end));
            first = pages[i].page.endLine;
        }
        i = 0;
    }
    return pages;
}

} // namespace picture
