#pragma once

#include <QString>
#include <vector>

// Where the pictures are posted, and what a picture there may be so that it is not shrunk,
// recompressed or cut: each figure with where it comes from, as few publish them.
namespace convert {

struct Figure {
    qint64 value = 0; // 0: none known
    const char* source = "";
};

struct Platform {
    const char* name;                      // as --for takes it
    const char* title;                     // as people write it
    Figure bytes;                          // the most a file may have
    Figure pixels;                         // width x height
    Figure side;                           // the longest side
    int aspectWidth = 0, aspectHeight = 0; // a page's shape, 0 when any
    const char* aspectSource = "";
    Figure perPost; // pictures a post
};

// Phones show a picture about 1,080 pixels wide: twice the window's width.
constexpr qreal PlatformScale = 2;

const std::vector<Platform>& platforms();
// The platform of that name, or null.
const Platform* platform(const QString& name);
// The most rows a page width device pixels wide may have there: JPEG's 65,500, or fewer by the
// platform's longest side and pixels (none when p is null).
int mostRows(const Platform* p, int width);
// The rows of a page width pixels wide in the shape aspectWidth:aspectHeight, rounded.
int aspectRows(int aspectWidth, int aspectHeight, int width);
// The rows of the platform's pages: its shape's, or the most it takes.
int pageRows(const Platform* p, int width);
// The table --for list prints, at a width in pixels: each platform's figures and their sources.
QString platformTable(int width);

} // namespace convert
