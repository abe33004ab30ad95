#pragma once

#include <QFont>
#include <QStringList>

// The font with Chinese faces to fall back on after its own face, so Han characters it lacks are
// drawn in Simplified forms, or in Traditional ones under a locale of Taiwan, Hong Kong or Macau. A
// face that is not installed keeps fontconfig's substitute for it in second place, so Latin text
// looks as fontconfig would draw it.
QFont withChineseFallback(const QFont& font);

// The installed Chinese faces, best first: the region's Traditional faces under such a locale,
// then the Simplified ones.
QStringList simplifiedChineseFaces();

// The font as it is drawn at ratio device pixels to a pixel, whatever the platform would choose:
// the window under xcb, on a scaled screen and the converter offscreen then draw the same glyphs.
QFont drawnAt(const QFont& font, qreal ratio);

// "Tahoma" at a height in pixels: the installed one, else fontconfig's substitute.
QFont tahoma(int pixels);
