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

// The picture's height in device rows: the snapshot's lines and the band below them.
qint64 pictureHeight(const MemoSnapshot& snapshot);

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
// The page's stream; the same failures as compress.
QByteArray compress(const MemoSnapshot& snapshot, const Page& page, const Encoding& encoding = {});

} // namespace picture
