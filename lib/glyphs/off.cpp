// Built instead of prerender.cpp where the fast path is off (ZORNA_PRERENDER): Qt hints and
// renders every glyph itself.
#include "lib/glyphs/prerender.h"

namespace prerender {

void prepare(const QFont&, QStringView, Cores) {}
void forPainting(const QTextLayout&, int, int, Cores) {}
void forPainting(const QList<const QTextLayout*>&, qreal) {}
void release() {}
KeepingOutlines::KeepingOutlines() = default;
KeepingOutlines::~KeepingOutlines() = default;
void keepBitmapMetrics(const QFont&, char32_t) {}
void shapeForPainting(const QTextLayout&, int, int) {}
PaintingBitmaps::PaintingBitmaps() = default;
PaintingBitmaps::~PaintingBitmaps() = default;

} // namespace prerender
