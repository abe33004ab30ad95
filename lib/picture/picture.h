#pragma once

#include <QByteArray>
#include <QString>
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

// The stream at the text area's ratio, or at the largest below it that the encoder takes;
// "JPEG error #41" before any raster is made when even ratio 1 is too large.
QByteArray compress(TMemo& memo, const Encoding& encoding = {});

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
// that tall.
struct PageLimits {
    int height = 0;
    bool exact = false;
};

// A page as it is stored: its lines, its rows with the band, the number in its band, its stream.
struct MadePage {
    Page page;
    int height = 0;
    QString number;
    QByteArray stream;
};

// The page that starts at line first, as the limits cut it, with number in its band.
MadePage makePage(const MemoSnapshot& snapshot, int first, const PageLimits& limits,
                  const Encoding& encoding, const QString& number);
// The page's stream made again with number in its band.
void renumber(const MemoSnapshot& snapshot, MadePage& made, const Encoding& encoding,
              const QString& number);

} // namespace picture
