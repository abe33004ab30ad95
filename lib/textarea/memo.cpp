#include "lib/textarea/memo.h"

#include "lib/emoji/emoji.h"
#include "lib/fonts/fonts.h"
#include "lib/glyphs/prerender.h"
#include "lib/textarea/lines.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace {

// The scroll bar keeps the classic width whatever the widget style's own.
class ScrollBarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return TMemo::ScrollBarWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QString toMemoText(const QString& raw) {
    QString text;
    text.reserve(raw.size() + raw.size() / 16);
    for (QChar c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            text += QLatin1String("\r\n");
        else
            text += c;
    }
    return text;
}

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    auto* text = new QTextDocument(this);
    text->setDocumentLayout(new EvenLineLayout(text));
    setDocument(text);
    emoji_ = new EmojiHighlighter(text);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(FrameWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto* scrollStyle = new ScrollBarStyle;
    scrollStyle->setParent(this);
    verticalScrollBar()->setStyle(scrollStyle);
    setTabChangesFocus(true);
    // The selection is not shown while another control has the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::Text));
    setPalette(p);
    connect(this, &QPlainTextEdit::textChanged, this, &TMemo::Change);
}

QString TMemo::Text() const {
    return toMemoText(document()->toRawText());
}

void TMemo::SetText(const QString& text) {
    setPlainText(text);
}

void TMemo::Clear() {
    // While undo is on, the document's text buffer only grows, and a long session of pasting
    // and clearing would hold every text ever pasted. Starting afresh with this text alone
    // keeps memory flat; removing it is the one edit Ctrl+Z takes back.
    const QString text = document()->toRawText();
    document()->setPlainText(text);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
}

void TMemo::AddLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The text is empty or ends with a line break when the last block is empty or ends with a
    // line separator (which the text reads as a line break too).
    const QString last = cursor.block().text();
    if (last.isEmpty() || last.back() == QChar::LineSeparator)
        cursor.insertText(line + QChar::ParagraphSeparator);
    else
        cursor.insertText(QChar::ParagraphSeparator + line);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QColor TMemo::Color() const {
    return palette().color(QPalette::Active, QPalette::Base);
}

void TMemo::SetColor(const QColor& background) {
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, background);
    }
    p.setColor(QPalette::Inactive, QPalette::Highlight, background);
    setPalette(p);
}

QColor TMemo::FontColor() const {
    return palette().color(QPalette::Active, QPalette::Text);
}

void TMemo::SetFontColor(const QColor& color) {
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Text, color);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, color);
    setPalette(p);
}

int TMemo::ClientWidth() const {
    return viewport()->width();
}
int TMemo::ClientHeight() const {
    return viewport()->height();
}

qreal TMemo::Ratio() const {
    return ratio_ > 0 ? ratio_ : devicePixelRatioF();
}

void TMemo::SetRatio(qreal ratio) {
    ratio_ = ratio;
    followRatio();
}

// True when the font changed.
bool TMemo::followRatio() {
    const QFont wanted = drawnAt(font(), Ratio());
    if (wanted.hintingPreference() == font().hintingPreference() &&
        wanted.styleStrategy() == font().styleStrategy())
        return false;
    setFont(wanted);
    return true;
}

bool TMemo::event(QEvent* event) {
    const bool done = QPlainTextEdit::event(event);
    // Moved to a screen of another density, or shown on one for the first time.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        followRatio();
    return done;
}

void TMemo::paintEvent(QPaintEvent* event) {
    renderShownAhead(event->rect());
    const prerender::PaintingBitmaps bitmaps;
    QPlainTextEdit::paintEvent(event);
}

// The first paint of a paste lays out and draws a page of glyphs new to the process: they are
// hinted and rendered here on every core, which Qt's painting would do on this one alone, and at
// each of a glyph's positions again.
void TMemo::renderShownAhead(const QRect& rect) {
    const QFont& font = document()->defaultFont();
    const qreal bottom = rect.bottom() + 1;
    const qreal spacing = std::max(1.0, QFontMetricsF(font).lineSpacing());
    // Full-width characters, the widest of a text's usual ones: a line holds no fewer.
    const qreal perLine =
        std::max(1, viewport()->width()) / qreal(std::max(1, QFontInfo(font).pixelSize()));
    QList<const QTextLayout*> shown;
    qreal y = contentOffset().y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && y < bottom;
         block = block.next()) {
        if (block.layout()->lineCount() == 0) {
            // Blocks ahead not laid out yet, as much text as the rest of rect could show.
            const auto most = qsizetype(((bottom - y) / spacing + 1) * perLine);
            QString fresh;
            for (QTextBlock b = block;
                 b.isValid() && fresh.size() < most && b.layout()->lineCount() == 0; b = b.next())
                fresh.append(b.text()).append(QChar::LineFeed);
            prerender::prepare(font, fresh);
        }
        y += blockBoundingRect(block).height(); // lays it out
        if (block.isVisible())
            shown.append(block.layout());
    }
    // Painted through the screen's ratio (the device's, whatever ratio_ a snapshot may use).
    prerender::forPainting(shown, devicePixelRatioF());
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit DblClick();
}

void TMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A new font takes the ratio's hinting first; that change follows the emoji.
    if (event->type() == QEvent::FontChange && !followRatio())
        emoji_->followFont(); // the document has the new font by now
}

void prepareUnlaidBlocks(TMemo& memo) {
    // Glyphs new to the process are then hinted once, for the layout and the painting both.
    const QTextDocument* doc = memo.document();
    QString fresh;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        if (block.layout()->lineCount() == 0)
            fresh.append(block.text()).append(QChar::LineFeed);
    prerender::prepare(doc->defaultFont(), fresh);
}

MemoSnapshot::MemoSnapshot(TMemo& memo)
    : background_(memo.Color()), text_(memo.FontColor()), font_(memo.document()->defaultFont()),
      width_(memo.ClientWidth()), scale_(memo.Ratio()) {
    QTextDocument* doc = memo.document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const qreal margin = doc->documentMargin();
    prepareUnlaidBlocks(memo);
    spans_.reserve(size_t(doc->blockCount()));
    // A line's rows are its place at the pitch, where the layout puts it, so that the lines tile
    // the picture; a taller face's glyphs reach a little beyond them.
    const auto* even = dynamic_cast<const EvenLineLayout*>(layout);
    const qreal pitch = even ? even->linePitch() : 0;
    qreal top = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const bool last = !block.next().isValid();
        // The empty line after a final line break is not a line of the text.
        if (last && block.length() <= 1)
            break;
        // blockBoundingRect lays the block out first; the last one carries the bottom margin.
        qreal height = layout->blockBoundingRect(block).height();
        if (last)
            height -= margin;
        // Qt adds up a block's lines in 26.6 fixed point, which wraps round past 2^25 pixels;
        // such a block is far past the picture limit, and its own lines say how far.
        QTextLayout* lines = block.layout();
        qreal ownHeight = 0;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal y = pitch ? i * pitch : line.y();
            const qreal height = pitch ? pitch : line.height();
            ownHeight += height;
            lines_.push_back({top + y, top + y + height, block.position() + line.textStart(),
                              int(spans_.size()), i});
        }
        if (ownHeight >= qreal(1 << 25))
            height = ownHeight;
        spans_.push_back({block, top, height});
        top += height;
    }
    linesHeight_ = top;
}

MemoSnapshot::~MemoSnapshot() {
    prerender::release(); // its glyphs are in the caches by now, or never will be
}

namespace {
// Huge fonts report lines tens of thousands of pixels tall: their sum can pass an int.
int devicePixels(qreal pixels) {
    constexpr int Most = std::numeric_limits<int>::max();
    return pixels < qreal(Most) ? int(pixels) : Most;
}
} // namespace

int MemoSnapshot::linesHeight() const {
    return devicePixels(std::ceil(linesHeight_ * scale_));
}
int MemoSnapshot::lineTop(int i) const {
    return devicePixels(std::floor(lines_[size_t(i)].top * scale_));
}
int MemoSnapshot::lineBottom(int i) const {
    return devicePixels(std::ceil(lines_[size_t(i)].bottom * scale_));
}

void MemoSnapshot::paint(QImage& band, int y0) const {
    draw(band, y0, 0, lineCount());
}

void MemoSnapshot::paintLines(QImage& band, int y0, int first, int end) const {
    draw(band, y0, first, end);
}

void MemoSnapshot::draw(QImage& band, int y0, int first, int end) const {
    band.fill(background_);
    if (first >= end)
        return;
    // The picture's new glyphs rendered at their places first, each from its one outline.
    if (!prerendered_) {
        QList<const QTextLayout*> layouts;
        layouts.reserve(qsizetype(spans_.size()));
        for (const Span& span : spans_)
            layouts.append(span.block.layout());
        prerender::forPainting(layouts, scale_);
        prerendered_ = true;
    }
    const qreal bandTop = y0 / scale_;
    const qreal bandBottom = (y0 + band.height()) / scale_;
    const Line& firstLine = lines_[size_t(first)];
    const Line& lastLine = lines_[size_t(end - 1)];
    const auto begin =
        std::lower_bound(spans_.begin() + firstLine.span, spans_.begin() + lastLine.span + 1,
                         bandTop, [](const Span& s, qreal y) { return s.top + s.height <= y; });
    const auto stop = std::find_if(begin, spans_.begin() + lastLine.span + 1,
                                   [&](const Span& s) { return s.top >= bandBottom; });
    const auto fromOf = [&](auto it) {
        return it - spans_.begin() == firstLine.span ? firstLine.index : 0;
    };
    const auto toOf = [&](auto it) {
        return it - spans_.begin() == lastLine.span ? lastLine.index
                                                    : it->block.layout()->lineCount() - 1;
    };
    for (auto it = begin; it != stop; ++it)
        prerender::shapeForPainting(*it->block.layout(), fromOf(it), toOf(it) + 1);

    const prerender::PaintingBitmaps bitmaps;
    QPainter painter(&band);
    painter.setPen(text_);
    // Drawn in pixels onto device pixels, as the text area draws itself on its screen.
    painter.scale(scale_, scale_);
    const QRectF shown(0, 0, band.width() / scale_, bandBottom - bandTop);
    for (auto it = begin; it != stop; ++it) {
        const QTextLayout* layout = it->block.layout();
        const QPointF at(0, it->top - bandTop);
        const int from = fromOf(it);
        const int to = toOf(it);
        if (from == 0 && to == layout->lineCount() - 1) {
            layout->draw(&painter, at, {}, shown);
            continue;
        }
        // A block shared with the lines beside: its own lines one by one, as its layout draws
        // each (a line is placed from the layout's position).
        for (int i = from; i <= to; ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal y = at.y() + layout->position().y() + line.y();
            if (y < shown.bottom() && y + line.height() > shown.top())
                line.draw(&painter, at + layout->position());
        }
    }
}
