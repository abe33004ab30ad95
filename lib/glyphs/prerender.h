#pragma once

#include <QList>
#include <QStringView>

class QFont;
class QTextLayout;

// A new glyph's cost is mostly FreeType's loading (and hinting), and Qt loads a glyph once for its
// layout and again for each sub-pixel position it is drawn at. Here each glyph is loaded once: its
// outline is kept from the layout's load and rendered at every position into Qt's own glyph
// caches, with the same FreeType calls Qt makes, so the bitmaps are Qt's. At ratio 1 outlines are
// light-hinted and drawn as they are; through a scale (ratio 1.5 or 2) they are unhinted and
// transformed as FreeType's load transforms them. What does not fit that pattern (a skew or
// rotation, synthetic bold or slant, bitmap faces, a glyph loaded before) is left to Qt.
namespace prerender {

// Which threads share the work: every core, or only the calling thread (for work done in the
// event loop's idle time, which must not wait on another thread the system may not run at once).
enum class Cores { All, One };

// Loads the metrics of the glyphs of text in font into Qt's caches, as laying it out would, and
// keeps the hinted outlines for painting. Call it before the text is laid out.
void prepare(const QFont& font, QStringView text, Cores cores = Cores::All);

// Renders the glyphs that lines first .. end - 1 of layout draw, at the sub-pixel positions where
// they draw them (end -1: to the last line), when outlines are kept. Painting must follow on this
// thread, untransformed but for a translation by whole pixels.
void forPainting(const QTextLayout& layout, int first = 0, int end = -1, Cores cores = Cores::All);
// The same for every line of the layouts at once, painted through scale (a device pixel ratio,
// translated by whole device pixels at most): unhinted then, each glyph loaded once.
void forPainting(const QList<const QTextLayout*>& layouts, qreal scale = 1);

// Lets go of the kept outlines, unless a KeepingOutlines lives.
void release();

// Keeps the outlines past release() while it lives, within a bound, and lets go of them at its
// end: a batch of texts draws many of the same glyphs at sub-pixel positions not drawn yet.
class KeepingOutlines {
public:
    KeepingOutlines();
    ~KeepingOutlines();
    KeepingOutlines(const KeepingOutlines&) = delete;
    KeepingOutlines& operator=(const KeepingOutlines&) = delete;
};

// Qt keeps nothing of a colour bitmap face (emoji): each shaping of a line decodes the pictures
// of its emoji again, for their widths alone, about a millisecond an emoji. Its cache cannot
// simply be on: Qt then paints the face's pictures unscaled, as masks. So this turns Qt's cache
// on for the face that font draws c from, when that is a colour bitmap face, and PaintingBitmaps
// turns it off while it lives.
void keepBitmapMetrics(const QFont& font, char32_t c);

// Shapes lines first .. end - 1 of layout for painting, while Qt keeps those metrics: drawing a
// layout that keeps no shaped glyphs shapes its lines again otherwise, inside PaintingBitmaps.
void shapeForPainting(const QTextLayout& layout, int first, int end);

// Wraps all painting of text that may show a face given to keepBitmapMetrics. Without it, a
// painter with a scale (a screen of ratio 2) would also lose every emoji it draws: Qt keeps no
// scaled set for such a face, and with the cache on, it frees none of what it loaded for one.
class PaintingBitmaps {
public:
    PaintingBitmaps();
    ~PaintingBitmaps();
    PaintingBitmaps(const PaintingBitmaps&) = delete;
    PaintingBitmaps& operator=(const PaintingBitmaps&) = delete;
};

} // namespace prerender
