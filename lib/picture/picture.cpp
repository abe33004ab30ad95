#include "lib/picture/picture.h"

#include "lib/base/exception.h"
#include "lib/base/profile.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/pngwriter.h"
#include "lib/textarea/memo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <optional>

namespace picture {
namespace {

// Known before any raster is made: refuse what the encoder would refuse.
void checkSize(qint64 width, qint64 height) {
    if (height > JpegWriter::MaxDimension || width > JpegWriter::MaxDimension)
        throw Exception(QStringLiteral("JPEG error #%1").arg(JpegWriter::ImageTooBig));
}

qint64 pictureHeight(const MemoSnapshot& snapshot) {
    return qint64(snapshot.linesHeight()) + snapshot.scaled(ExtraHeight);
}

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
                  const std::function<void(QImage& band, int y0)>& paint) {
    std::unique_ptr<RowEncoder> encoder;
    if (encoding.png)
        encoder = std::make_unique<PngWriter>(width, height);
    else
        encoder =
            std::make_unique<JpegWriter>(width, height, JpegWriter::Input::Rgb32, encoding.quality);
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

} // namespace

QByteArray compress(TMemo& memo, const Encoding& encoding) {
    std::optional<MemoSnapshot> laidOut;
    {
        ProfileStage stage(&ConversionProfile::layout);
        laidOut.emplace(memo);
    }
    fitToLimit(*laidOut);
    const MemoSnapshot& snapshot = *laidOut;
    const qint64 height = pictureHeight(snapshot);
    checkSize(snapshot.width(), height);
    return encode(snapshot.width(), int(height), encoding,
                  [&snapshot](QImage& band, int y0) { snapshot.paint(band, y0); });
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
    const qint64 rows =
        height > 0 ? height : qint64(linesHeight(snapshot, page)) + snapshot.scaled(ExtraHeight);
    checkSize(snapshot.width(), rows);
    const int top = page.firstLine < page.endLine ? snapshot.lineTop(page.firstLine) : 0;
    return encode(snapshot.width(), int(rows), encoding,
                  [&snapshot, &page, &number, top, rows](QImage& band, int y0) {
                      snapshot.paintLines(band, top + y0, page.firstLine, page.endLine);
                      if (!number.isEmpty())
                          drawNumber(band, y0, snapshot, int(rows), number);
                  });
}

QString pageNumber(int page, int pages) {
    return QStringLiteral("%1/%2").arg(page).arg(pages);
}

MadePage makePage(const MemoSnapshot& snapshot, int first, const PageLimits& limits,
                  const Encoding& encoding, const QString& number) {
    MadePage made;
    made.page = {first, pageEnd(snapshot, first, limits.height)};
    made.height = limits.exact ? limits.height : pageHeight(snapshot, made.page);
    renumber(snapshot, made, encoding, number);
    return made;
}

void renumber(const MemoSnapshot& snapshot, MadePage& made, const Encoding& encoding,
              const QString& number) {
    made.number = number;
    made.stream = compress(snapshot, made.page, encoding, made.height, number);
}

} // namespace picture
