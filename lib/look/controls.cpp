/*
 * Buttons, labels and group boxes that paint themselves from the stored skin instead of through
 * the widget style. Each paint event reads skin::Skin::stored() again, lets the skin's painting
 * functions draw the background, then draws its own text on top. The plain wrapping label keeps
 * the application's default font and black text.
 */
#include "lib/look/controls.h"

#include "lib/look/skin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {

// The application's default font with every attribute marked as set, so the form's font does
// not leak into it.
QFont defaultFont() {
    QFont f = QApplication::font();
    // When families() is empty the single family stands in, so the list is set in either case.
    f.setFamilies(f.families().isEmpty() ? QStringList{f.family()} : f.families());
    f.setFamily(f.family());
    // pixelSize() is -1 for a font sized in points, so the size is set again in the unit it was
    // given in.
    if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize());
    else
        f.setPointSizeF(f.pointSizeF());
    f.setWeight(f.weight());
    f.setStyle(f.style());
    return f;
}

} // namespace

TbsSkinButton::TbsSkinButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(skin::Skin::stored().button.height);
}

QSize TbsSkinButton::sizeHint() const {
    const QFontMetrics fm(skin::Skin::stored().button.font);
    // The caption's width in the skin's button font plus 16 pixels of margin (a 60-pixel caption
    // asks for 76), and the fixed height set from the skin.
    return {fm.horizontalAdvance(text()) + 16, height()};
}

void TbsSkinButton::paintEvent(QPaintEvent*) {
    const auto& look = skin::Skin::stored().button;
    QPainter p(this);
    // Pressed wins over hover, so a button held under the mouse draws as pressed.
    const skin::State state = isDown()       ? skin::State::Pressed
                              : underMouse() ? skin::State::Hover
                                             : skin::State::Normal;
    skin::paintButton(p, rect(), state, hasFocus(), isEnabled());
    p.setFont(look.font);
    p.setPen(isEnabled() ? look.text : look.disabledText);
    const QRect textRect = state == skin::State::Pressed ? rect().translated(1, 1) : rect();
    // Leading blanks are part of the caption and are drawn as such.
    p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text());
}

void TbsSkinButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses a focused button too, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Reached only when no modifier is held except the keypad one, which keypad Enter carries;
        // Shift+Enter and the like go on to QPushButton.
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TbsSkinLabel::TbsSkinLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(skin::Skin::stored().label.height);
}

void TbsSkinLabel::paintEvent(QPaintEvent*) {
    const auto& look = skin::Skin::stored().label;
    QPainter p(this);
    skin::paintLabelStrip(p, rect());
    p.setFont(look.font);
    p.setPen(look.text);
    p.drawText(rect().adjusted(look.textLeft, 0, 0, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

TbsSkinStdLabel::TbsSkinStdLabel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(defaultFont());
    // A default-constructed palette with black WindowText, the role a QLabel draws its text in.
    QPalette p;
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAutoFillBackground(false);
}

TbsSkinGroupBox::TbsSkinGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {
    setAlignment(Qt::AlignHCenter);
}

void TbsSkinGroupBox::paintEvent(QPaintEvent*) {
    const auto& look = skin::Skin::stored().groupBox;
    QPainter p(this);
    skin::paintGroupBox(p, rect());
    p.setFont(look.font);
    p.setPen(look.caption);
    // The title is centred in the top captionBand rows, the band paintGroupBox fills with its
    // gradient.
    const QRect band(0, 0, width(), look.captionBand);
    p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, title());
}
