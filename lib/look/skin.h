#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QPainter;

// The stored skin: its description (lib/look/skin/skin.ini, compiled into the program) and the
// images drawn from it. Images are painted as vectors at paint time, so they are sharp at any
// device pixel ratio and nothing is read from disk.
namespace skin {

// A face of a button: its gradient from top to bottom and its border.
struct Face {
    QColor top, bottom, border;
};
// A caption button's face and the colour of its glyph.
struct GlyphFace : Face {
    QColor glyph;
};

// The skin's values, read once from its description. Every value is required and typed, so a
// missing or misspelled one is found on reading (and by the tests), not at paint time.
struct Skin {
    struct {
        int captionHeight, borderWidth, cornerRadius, iconLeft;
        QColor clientColor, outline, innerLine, captionTop, captionBottom, border;
    } form;
    struct {
        QFont font;
        QColor active, inactive, shadow;
        int textGap;
    } caption;
    struct {
        int size, top, minimizeRight, closeRight, radius;
        GlyphFace normal, hover, pressed, closeHover, closePressed;
    } captionButtons;
    struct {
        int height, radius;
        QFont font;
        QColor text, focus, disabledText;
        Face normal, hover, pressed;
    } button;
    struct {
        int height, textLeft;
        QFont font;
        QColor text, top, bottom, line;
    } label;
    struct {
        int captionBand, radius;
        QFont font;
        QColor caption, border, bandTop, bandBottom, fill;
    } groupBox;
    struct {
        int height, textLeft, lighten;
    } statusBar;

    // The skin compiled into the program (lib/look/skin/skin.ini), read on first use.
    static const Skin& stored();
    // Reads INI text: [Section] lines, Key=Value lines, ';' comments. Numbers are whole, colours
    // R,G,B from 0 to 255, Bold 0 or 1. Each value missing or not of its type, and each key the
    // skin does not have, adds a line "Section/Key: what is wrong" to errors.
    static Skin read(const QString& text, QStringList& errors);
};

enum class State { Normal, Hover, Pressed };
enum class CaptionButton { Minimize, Close };

// Geometry of the frame for a window of the given size.
struct FrameGeometry {
    explicit FrameGeometry(QSize window);
    QSize window;
    int captionHeight;
    int border;
    int radius;
    QRect client() const;
    QRect captionBand() const { return {0, 0, window.width(), captionHeight}; }
    QRect icon() const;
    QRect button(CaptionButton which) const;
    QSize outerSize(QSize client) const;
};

// The window's outline with its corners cut round, as a mask.
QRegion roundedRegion(QSize size, int radius);

void paintFrame(QPainter& p, const FrameGeometry& g, bool active, const QString& title,
                const QIcon& icon);
void paintCaptionButton(QPainter& p, const QRect& r, CaptionButton which, State state);
void paintButton(QPainter& p, const QRect& r, State state, bool focused, bool enabled);
void paintLabelStrip(QPainter& p, const QRect& r);
void paintGroupBox(QPainter& p, const QRect& r);

// The text cut to width with "..." after the part that fits; unchanged when it fits.
QString elideWithDots(const QFontMetrics& fm, const QString& text, int width);

// The colour with its luminance raised by steps on a 0..240 scale (clamped at 240).
QColor lighter(const QColor& color, int steps);

// The program's icon: 16, 32, 48 and 64 pixel images.
QIcon programIcon();

} // namespace skin
