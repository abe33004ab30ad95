#pragma once

#include "lib/textarea/memo.h"

#include <QFont>

// The text area as the window sets it up. The window and the command-line converter both start
// from here, so the converter draws what the window draws.
namespace textarea {

// The window's text area spans its client area.
constexpr int OuterWidth = 558;
constexpr int OuterHeight = 345;
// The picture's width: the text area's client width.
constexpr int PictureWidth = TMemo::clientWidthFor(OuterWidth);

// The text area's font at start: "Tahoma" 14 pixels, with the Chinese faces to fall back on.
QFont defaultFont();

// Sets memo up off screen, as the converter and its helpers lay texts out: the font, the outer
// width and the device pixel ratio given, no undo history, and shown, so that it lays its text
// out at that width.
void setUpOffscreen(TMemo& memo, const QFont& font, int outerWidth = OuterWidth, qreal ratio = 1);

// Puts text in an off-screen memo, the document's text alone. The editor's own way also selects
// the whole text to reset its format, which lays the first paragraph out for nothing: the change
// that follows clears every paragraph's layout. No one sees the caret or the undo history here.
void setOffscreenText(TMemo& memo, const QString& text);

} // namespace textarea
