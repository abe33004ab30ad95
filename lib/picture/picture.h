#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <climits>
#include <functional>
#include <vector>

class TMemo;
class MemoSnapshot;

// The picture of a text area: every line from the first at the text area's width, with a blank
// band below, compressed as JPEG in bands so that a tall picture never exists whole in memory.
namespace picture {

constexpr int ExtraHeight = 130; // blank band below the lines, in pixels at ratio 1
constexpr int BandRows = 256;    // rows painted and compressed at a time

// How a picture is stored: the window's JPEG unless asked otherwise.
struct Encoding {
    bool png = false; // lossless 8-bit RGB, the raster the JPEG is made from
    int quality = 75; // of the JPEG, 1 to 100
};

// The picture's height in device rows: the snapshot's lines and the band below them.
qint64 pictureHeight(const MemoSnapshot& snapshot);

// The stream at the text area's ratio, or at the largest below it that the encoder takes;
// "JPEG error #41" before any raster is made when even ratio 1 is too large.
QByteArray compress(TMemo& memo, const Encoding& encoding = {});
// The same, handed to spill a piece at a time as it is made (on the encoder's thread, then this
// one; spill must not throw), so that the start of a tall picture can be on its way to the disk
// while the rest is compressed. The last piece is returned for the caller to write, a short
// picture's whole stream and a PNG's: a batch writes it while the next text is converted.
[[nodiscard]] QByteArray compress(TMemo& memo, const Encoding& encoding,
                                  const std::function<void(QByteArrayView piece)>& spill);

// Lines firstLine .. endLine - 1 of a snapshot, as one picture with the band below them.
struct Page {
    int firstLine = 0;
    int endLine = 0;
};

// The lines cut into pages at most pageHeight device rows tall, band included, each holding as many
// whole lines as fit; every line is on exactly one page. A text without lines is one page of
// the band alone. Throws when a line alone is too tall for a page.
std::vector<Page> cutIntoPages(const MemoSnapshot& snapshot, int pageHeight);
// The end of the page that starts at line first, cut as cutIntoPages cuts it.
int pageEnd(const MemoSnapshot& snapshot, int first, int pageHeight);
// The page's stream, height device rows tall with its band (0: as tall as its lines and the
// band; taller: the background below its last line), with number drawn in its band (none when
// empty); the same failures as compress.
QByteArray compress(const MemoSnapshot& snapshot, const Page& page, const Encoding& encoding = {},
                    int height = 0, const QString& number = {});

// "2/5" for page 2 of 5.
QString pageNumber(int page, int pages);

// How pages are made: each at most height device rows, band included; with exact, every page
// that tall. With maxBytes, no page's file is larger: a JPEG is made at a lower quality, a step
// at a time down to LowestQuality (or the quality asked, when lower), and a page that still does
// not fit holds fewer lines.
struct PageLimits {
    int height = 0;
    bool exact = false;
    qint64 maxBytes = 0; // 0: any size
};
constexpr int LowestQuality = 50;
constexpr int QualityStep = 5;

// A page as it is stored: its lines, its rows with the band, the number in its band, the JPEG
// quality it was made at, and its stream.
struct MadePage {
    Page page;
    int height = 0;
    QString number;
    int quality = 0;
    QByteArray stream;
};

// The page's lines and rows alone, as the height cuts the lines from first on; no stream.
MadePage cutPage(const MemoSnapshot& snapshot, int first, const PageLimits& limits);
// The page that starts at line first, as the limits cut it, with number in its band, and no
// line from end on. Throws when line first alone is too tall for a page, or too large for
// maxBytes.
MadePage makePage(const MemoSnapshot& snapshot, int first, const PageLimits& limits,
                  const Encoding& encoding, const QString& number, int end = INT_MAX);
// The size of the page's JPEG as three bands of it make it out, without making it whole.
qint64 expectedSize(const MemoSnapshot& snapshot, const MadePage& made, const Encoding& encoding);
// The page's stream made again with number in its band, at the quality it was made at or, when
// its file then passes maxBytes, lower; false, and no stream, when even the lowest is too large.
bool renumber(const MemoSnapshot& snapshot, MadePage& made, const PageLimits& limits,
              const Encoding& encoding, const QString& number);
// Every page of the snapshot made within the limits, numbered 1/N to N/N when numbered and there
// are more than one. Each stream is held: a failure comes before any page is given.
std::vector<MadePage> makePages(const MemoSnapshot& snapshot, const PageLimits& limits,
                                const Encoding& encoding, bool numbered);

} // namespace picture
