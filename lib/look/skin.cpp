/*
 * Reads a skin description of [Section] headers and Key=Value lines into a Skin, and paints
 * frames, caption buttons, buttons, label strips and group boxes from it. Reader stores every
 * value under "Section/Key"; Skin::read takes each key it needs once, so missing, malformed and
 * leftover keys all go to errors without stopping the read. stored() reads the description
 * compiled into the resources on first use and ends the program if it has errors. FrameGeometry
 * and the painting functions look its values up on every call.
 */
#include "lib/look/skin.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace skin {

namespace {

// The description's values by "Section/Key", taken one by one; what is wrong goes to errors.
class Reader {
public:
    // Lines that are blank or start with ';' are skipped, and a bracketed line sets the section
    // for the lines after it. A key given twice keeps its last value, since QHash::insert
    // replaces. Example: "[Button]" then "Height = 24" stores "24" under "Button/Height".
    Reader(const QString& text, QStringList& errors) : errors_(errors) {
        QString section;
        for (const QString& raw : text.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                section = line.mid(1, line.size() - 2).trimmed();
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // eq is 0 for a line such as "=5" with no key and -1 for one with no '='; both are
            // reported and skipped.
            if (eq <= 0) {
                errors_ << QStringLiteral("%1: \"%2\" is not Key=Value").arg(section, line);
                continue;
            }
            values_.insert(section + QLatin1Char('/') + line.left(eq).trimmed(),
                           line.mid(eq + 1).trimmed());
        }
    }

    // A missing key gives 0 with only take()'s "missing" error, since a null value is not reported
    // again; a value that is not an integer also gives 0.
    int number(const QString& key) {
        const QString value = take(key);
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok && !value.isNull())
            wrong(key, value, "a whole number");
        return n;
    }

    // Exactly three comma-separated integers from 0 to 255: "255, 128,0" gives (255, 128, 0),
    // while "256,0,0" or "1,2" gives an invalid QColor and an error.
    QColor color(const QString& key) {
        const QString value = take(key);
        const QStringList parts = value.split(QLatin1Char(','));
        int rgb[3] = {};
        bool ok = parts.size() == 3;
        for (int i = 0; ok && i < 3; ++i) {
            rgb[i] = parts[i].trimmed().toInt(&ok);
            ok = ok && rgb[i] >= 0 && rgb[i] <= 255;
        }
        if (!ok && !value.isNull())
            wrong(key, value, "a colour R,G,B from 0 to 255");
        return ok ? QColor(rgb[0], rgb[1], rgb[2]) : QColor();
    }

    // A section's Font, FontPixels and Bold.
    QFont font(const QString& section) {
        QFont f(take(section + QStringLiteral("/Font")));
        f.setPixelSize(number(section + QStringLiteral("/FontPixels")));
        const QString boldKey = section + QStringLiteral("/Bold");
        // A missing Bold reads as 0 and passes this check, so it is reported only as missing; a
        // value such as 2 is reported and drawn as not bold.
        const int bold = number(boldKey);
        if (bold != 0 && bold != 1)
            wrong(boldKey, QString::number(bold), "0 or 1");
        f.setBold(bold == 1);
        return f;
    }

    // "Button/Normal" reads "Button/NormalTop", "Button/NormalBottom" and "Button/NormalBorder".
    Face face(const QString& prefix) {
        return {color(prefix + QStringLiteral("Top")), color(prefix + QStringLiteral("Bottom")),
                color(prefix + QStringLiteral("Border"))};
    }

    GlyphFace glyphFace(const QString& prefix) {
        return {face(prefix), color(prefix + QStringLiteral("Glyph"))};
    }

    // Keys left over are ones the skin does not have: misspelled, most likely.
    void finish() {
        // take() erases each key it reads, so only keys never asked for are left; this must run
        // after every read. They are sorted because QHash keeps no stable order.
        QStringList unknown;
        for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
            unknown << it.key() + QStringLiteral(": no such value in the skin");
        unknown.sort();
        errors_ << unknown;
    }

private:
    // The value, or a null string when it is missing.
    QString take(const QString& key) {
        // Erasing the key makes a second take() of it report it missing.
        const auto it = values_.constFind(key);
        if (it == values_.constEnd()) {
            errors_ << key + QStringLiteral(": missing");
            return {};
        }
        const QString value = *it;
        values_.erase(it);
        return value;
    }

    void wrong(const QString& key, const QString& value, const char* expected) {
        errors_ << QStringLiteral("%1: \"%2\" is not %3").arg(key, value, QLatin1String(expected));
    }

    QHash<QString, QString> values_;
    QStringList& errors_;
};

} // namespace

// Every field is read whatever failed before it: a missing or malformed number becomes 0 and a
// colour invalid, each with an error, and finish() reports unread keys last.
Skin Skin::read(const QString& text, QStringList& errors) {
    Reader r(text, errors);
    Skin s;
    s.form.captionHeight = r.number(QStringLiteral("Form/CaptionHeight"));
    s.form.borderWidth = r.number(QStringLiteral("Form/BorderWidth"));
    s.form.cornerRadius = r.number(QStringLiteral("Form/CornerRadius"));
    s.form.iconLeft = r.number(QStringLiteral("Form/IconLeft"));
    s.form.clientColor = r.color(QStringLiteral("Form/ClientColor"));
    s.form.outline = r.color(QStringLiteral("Form/Outline"));
    s.form.innerLine = r.color(QStringLiteral("Form/InnerLine"));
    s.form.captionTop = r.color(QStringLiteral("Form/CaptionTop"));
    s.form.captionBottom = r.color(QStringLiteral("Form/CaptionBottom"));
    s.form.border = r.color(QStringLiteral("Form/Border"));

    s.caption.font = r.font(QStringLiteral("Caption"));
    s.caption.active = r.color(QStringLiteral("Caption/Active"));
    s.caption.inactive = r.color(QStringLiteral("Caption/Inactive"));
    s.caption.shadow = r.color(QStringLiteral("Caption/Shadow"));
    s.caption.textGap = r.number(QStringLiteral("Caption/TextGap"));

    auto& cb = s.captionButtons;
    cb.size = r.number(QStringLiteral("CaptionButtons/Size"));
    cb.top = r.number(QStringLiteral("CaptionButtons/Top"));
    cb.minimizeRight = r.number(QStringLiteral("CaptionButtons/MinimizeRight"));
    cb.closeRight = r.number(QStringLiteral("CaptionButtons/CloseRight"));
    cb.radius = r.number(QStringLiteral("CaptionButtons/Radius"));
    cb.normal = r.glyphFace(QStringLiteral("CaptionButtons/Normal"));
    cb.hover = r.glyphFace(QStringLiteral("CaptionButtons/Hover"));
    cb.pressed = r.glyphFace(QStringLiteral("CaptionButtons/Pressed"));
    cb.closeHover = r.glyphFace(QStringLiteral("CaptionButtons/CloseHover"));
    cb.closePressed = r.glyphFace(QStringLiteral("CaptionButtons/ClosePressed"));

    s.button.height = r.number(QStringLiteral("Button/Height"));
    s.button.radius = r.number(QStringLiteral("Button/Radius"));
    s.button.font = r.font(QStringLiteral("Button"));
    s.button.text = r.color(QStringLiteral("Button/Text"));
    s.button.focus = r.color(QStringLiteral("Button/Focus"));
    s.button.disabledText = r.color(QStringLiteral("Button/DisabledText"));
    s.button.normal = r.face(QStringLiteral("Button/Normal"));
    s.button.hover = r.face(QStringLiteral("Button/Hover"));
    s.button.pressed = r.face(QStringLiteral("Button/Pressed"));

    s.label.height = r.number(QStringLiteral("Label/Height"));
    s.label.textLeft = r.number(QStringLiteral("Label/TextLeft"));
    s.label.font = r.font(QStringLiteral("Label"));
    s.label.text = r.color(QStringLiteral("Label/Text"));
    s.label.top = r.color(QStringLiteral("Label/Top"));
    s.label.bottom = r.color(QStringLiteral("Label/Bottom"));
    s.label.line = r.color(QStringLiteral("Label/Line"));

    s.groupBox.captionBand = r.number(QStringLiteral("GroupBox/CaptionBand"));
    s.groupBox.radius = r.number(QStringLiteral("GroupBox/Radius"));
    s.groupBox.font = r.font(QStringLiteral("GroupBox"));
    s.groupBox.caption = r.color(QStringLiteral("GroupBox/Caption"));
    s.groupBox.border = r.color(QStringLiteral("GroupBox/Border"));
    s.groupBox.bandTop = r.color(QStringLiteral("GroupBox/BandTop"));
    s.groupBox.bandBottom = r.color(QStringLiteral("GroupBox/BandBottom"));
    s.groupBox.fill = r.color(QStringLiteral("GroupBox/Fill"));

    s.statusBar.height = r.number(QStringLiteral("StatusBar/Height"));
    s.statusBar.textLeft = r.number(QStringLiteral("StatusBar/TextLeft"));
    s.statusBar.lighten = r.number(QStringLiteral("StatusBar/Lighten"));
    r.finish();
    return s;
}

const Skin& Skin::stored() {
    // Built on the first call only; a function-local static is initialised once, even when threads
    // call at the same time.
    static const Skin skin = [] {
        QFile file(QStringLiteral(":/skin/skin.ini"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("The stored skin is missing from the program's resources");
        QStringList errors;
        Skin s = read(QString::fromUtf8(file.readAll()), errors);
        // It is compiled in and checked by the tests: an error here is the build's.
        if (!errors.isEmpty())
            qFatal("The stored skin is broken: %s", qPrintable(errors.join(QStringLiteral("; "))));
        return s;
    }();
    return skin;
}

namespace {

const Skin& k() {
    return Skin::stored();
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A rounded face with a one-pixel border along its edge pixels.
void paintFace(QPainter& p, const QRect& r, int radius, const Face& face) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the border covers
    // them instead of smearing over two rows.
    const QRectF edge = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(face.border, 1));
    p.setBrush(vertical(edge, face.top, face.bottom));
    p.drawRoundedRect(edge, radius, radius);
    p.restore();
}

} // namespace

// The metrics are copied from the stored skin when the geometry is made.
FrameGeometry::FrameGeometry(QSize w)
    : window(w), captionHeight(k().form.captionHeight), border(k().form.borderWidth),
      radius(k().form.cornerRadius) {}

QRect FrameGeometry::client() const {
    // Under the caption band and inside the left, right and bottom borders: a 400x300 window with
    // caption 30 and border 4 gives (4, 30, 392, 266); outerSize() turns 392x266 back into
    // 400x300.
    return {border, captionHeight, window.width() - 2 * border,
            window.height() - captionHeight - border};
}

QRect FrameGeometry::icon() const {
    // A 16-pixel icon centred in the caption: a caption of 30 puts its top at 7.
    constexpr int size = 16;
    return {k().form.iconLeft, (captionHeight - size) / 2, size, size};
}

QRect FrameGeometry::button(CaptionButton which) const {
    const auto& b = k().captionButtons;
    const int right = which == CaptionButton::Minimize ? b.minimizeRight : b.closeRight;
    // Measured from the window's right edge: width 400, closeRight 6 and size 20 give x = 374.
    return {window.width() - right - b.size, b.top, b.size, b.size};
}

QSize FrameGeometry::outerSize(QSize client) const {
    return client + QSize(2 * border, captionHeight + border);
}

QRegion roundedRegion(QSize size, int radius) {
    // Row by row, so the mask is exactly the pixels the antialiased outline touches.
    QRegion region(0, radius, size.width(), size.height() - 2 * radius);
    for (int y = 0; y < radius; ++y) {
        // dy runs from the corner circle's centre to the middle of row y; the inset is the column
        // where the circle's edge falls there, rounded down so a partly covered pixel stays.
        // Radius 4: row 0 gives dy 3.5 and inset floor(4 - 1.94) = 2, rows 1 to 3 give 0; radius 0
        // leaves the whole rectangle.
        const qreal dy = radius - y - 0.5;
        const int inset = int(std::floor(radius - std::sqrt(qreal(radius * radius) - dy * dy)));
        region += QRect(inset, y, size.width() - 2 * inset, 1);
        region += QRect(inset, size.height() - 1 - y, size.width() - 2 * inset, 1);
    }
    return region;
}

void paintFrame(QPainter& p, const FrameGeometry& g, bool active, const QString& title,
                const QIcon& icon) {
    const auto& form = k().form;
    const auto& caption = k().caption;
    const QRect all(QPoint(0, 0), g.window);
    // Back to front: the border colour under everything, then the caption gradient and client fill
    // over it, so only the frame's edges keep the border colour.
    p.fillRect(all, form.border);
    p.fillRect(g.captionBand(), vertical(g.captionBand(), form.captionTop, form.captionBottom));
    const QRect client = g.client();
    p.fillRect(client, form.clientColor);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QColor gloss = form.innerLine;
    gloss.setAlpha(150);
    p.setPen(QPen(gloss, 1));
    // The translucent inner line lies one pixel inside the outline with a radius one smaller, so
    // the two curves stay parallel.
    p.drawRoundedRect(QRectF(all).adjusted(1.5, 1.5, -1.5, -1.5), g.radius - 1, g.radius - 1);
    p.setPen(QPen(form.outline, 1));
    p.drawRoundedRect(QRectF(all).adjusted(0.5, 0.5, -0.5, -0.5), g.radius, g.radius);
    p.restore();
    // The client area sits in a thin groove of the outline's colour.
    p.setPen(form.outline);
    // A rectangle stroked with a one-pixel pen covers one more pixel right and below, so growing
    // the client one pixel up and left puts the groove just outside it on all four sides.
    p.drawRect(client.adjusted(-1, -1, 0, 0));

    const QRect iconRect = g.icon();
    icon.paint(&p, iconRect);

    // The title runs from textGap past the icon to textGap before the minimize button, and is
    // elided to that width.
    const int left = iconRect.right() + 1 + caption.textGap;
    const int right = g.button(CaptionButton::Minimize).left() - caption.textGap;
    p.setFont(caption.font);
    const QRect textRect(left, 0, right - left, g.captionHeight);
    const QString shown = elideWithDots(QFontMetrics(caption.font), title, textRect.width());
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setPen(caption.shadow);
    // The shadow goes first, one pixel right and down, and the title is drawn over it.
    p.drawText(textRect.translated(1, 1), flags, shown);
    p.setPen(active ? caption.active : caption.inactive);
    p.drawText(textRect, flags, shown);
}

void paintCaptionButton(QPainter& p, const QRect& r, CaptionButton which, State state) {
    const auto& b = k().captionButtons;
    const bool close = which == CaptionButton::Close;
    // Close has its own hover and pressed faces; both buttons share the normal one.
    const GlyphFace& face = state == State::Hover     ? (close ? b.closeHover : b.hover)
                            : state == State::Pressed ? (close ? b.closePressed : b.pressed)
                                                      : b.normal;
    paintFace(p, r, b.radius, face);

    const QPointF c = QRectF(r).center();
    const qreal shift = state == State::Pressed ? 1 : 0;
    p.save();
    if (which == CaptionButton::Minimize) {
        p.fillRect(QRectF(c.x() - 4.5 + shift, c.y() + 2.5 + shift, 9, 2), face.glyph);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(face.glyph, 2, Qt::SolidLine, Qt::SquareCap));
        const QPointF o(shift, shift);
        // Two 2-pixel diagonals 7 pixels across, crossing at the centre; square caps extend each
        // end by half the pen's width.
        p.drawLine(c + o + QPointF(-3.5, -3.5), c + o + QPointF(3.5, 3.5));
        p.drawLine(c + o + QPointF(3.5, -3.5), c + o + QPointF(-3.5, 3.5));
    }
    p.restore();
}

void paintButton(QPainter& p, const QRect& r, State state, bool focused, bool enabled) {
    const auto& b = k().button;
    // A disabled button shows the normal face whatever the mouse does.
    const State shown = enabled ? state : State::Normal;
    paintFace(p, r, b.radius,
              shown == State::Hover     ? b.hover
              : shown == State::Pressed ? b.pressed
                                        : b.normal);
    if (focused) {
        p.save();
        p.setPen(QPen(b.focus, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // Inset 2 left and top, 3 right and bottom: with the extra pixel a one-pixel pen adds
        // right and below, the dotted line sits 2 pixels inside on every side.
        p.drawRect(r.adjusted(2, 2, -3, -3));
        p.restore();
    }
}

void paintLabelStrip(QPainter& p, const QRect& r) {
    const auto& label = k().label;
    p.fillRect(r, vertical(r, label.top, label.bottom));
    // r.bottom() is the last row inside r, so the line replaces the gradient's last row.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), label.line);
}

void paintGroupBox(QPainter& p, const QRect& r) {
    const auto& box = k().groupBox;
    const QRectF edge = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(edge, box.radius, box.radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline, box.fill);
    // Clipped to the rounded outline, the band's square corners do not show past the rounded top.
    p.setClipPath(outline);
    const QRect bandRect(r.left(), r.top(), r.width(), box.captionBand);
    p.fillRect(bandRect, vertical(bandRect, box.bandTop, box.bandBottom));
    // The line under the band is drawn unclipped across the full width; the outline, stroked last,
    // lies over its ends.
    p.setClipping(false);
    p.fillRect(QRect(r.left(), r.top() + box.captionBand, r.width(), 1), box.border);
    p.setPen(QPen(box.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
}

QString elideWithDots(const QFontMetrics& fm, const QString& text, int width) {
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    // Prefixes are tried from the longest down, skipping any that would end inside a surrogate
    // pair: for "Hello" in a width that fits "Hel..." but not "Hell...", "Hel..." comes back.
    for (qsizetype n = text.size() - 1; n > 0; --n) {
        if (text[n - 1].isHighSurrogate())
            continue;
        const QString candidate = text.left(n) + dots;
        if (fm.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    // When no prefix fits, the dots alone, or an empty string if even they do not fit.
    return fm.horizontalAdvance(dots) <= width ? dots : QString();
}

QColor lighter(const QColor& c, int steps) {
    constexpr int Scale = 240;
    const QColor hsl = c.toHsl();
    // Lightness counted in 240 steps, moved by steps and clamped to 0..240: lightness 0.5 with 12
    // steps becomes 132, or 0.55.
    const int luminance = qBound(0, qRound(hsl.lightnessF() * Scale) + steps, Scale);
    // A grey has hue -1 from toHsl(); with no saturation any hue gives the same grey, so 0 takes
    // its place.
    const float hue = hsl.hslHueF() < 0 ? 0.f : hsl.hslHueF();
    return QColor::fromHslF(hue, hsl.hslSaturationF(), float(luminance) / Scale).toRgb();
}

QIcon programIcon() {
    QIcon icon;
    // QIcon keeps each size and picks the closest when drawn.
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/skin/icons/zorna-text-to-image-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

} // namespace skin
