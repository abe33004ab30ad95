/*
 * Gives every line of a plain text document one pitch. measure reads the ascent and height of a
 * one-space line in the document's default font, and blockBoundingRect moves each line of a block
 * so its baseline sits at i pitches plus that ascent, then reports the block's height as its line
 * count times the pitch.
 */
#include "lib/textarea/lines.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

void EvenLineLayout::measure() const {
    const QFont font = document()->defaultFont();
    if (measured_ && font == font_)
        return;
    // A line of the font alone, as the plain text layout makes one: leading included, its
    // height rounded up.
    QTextLayout probe(QStringLiteral(" "), font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    probe.endLayout();
    font_ = font;
    ascent_ = line.ascent();
    pitch_ = line.height();
    measured_ = true;
}

qreal EvenLineLayout::linePitch() const {
    measure();
    return pitch_;
}

QRectF EvenLineLayout::blockBoundingRect(const QTextBlock& block) const {
    // Must precede the base call, which lays the block out; only a block not yet laid out and
    // ending within KeepsShapedUpTo keeps its glyphs.
    if (block.isValid() && block.layout()->lineCount() == 0 &&
        block.position() + block.length() <= KeepsShapedUpTo)
        block.layout()->setCacheEnabled(true);
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block); // lays the block out
    QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || !block.isVisible())
        return rect;
    measure();
    const int lines = layout->lineCount();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout->lineAt(i);
        // With pitch 17 and ascent 13, a line of ascent 16 at i = 2 gets top 34 + 13 - 16 = 31, so
        // its baseline lies at 47, like a Latin line's.
        const qreal top = i * pitch_ + ascent_ - line.ascent();
        if (line.y() != top)
            line.setPosition(QPointF(line.x(), top));
    }
    const qreal height = lines * pitch_;
    // Only the last block also carries the document margin below it.
    rect.setHeight(block.next().isValid() ? height : height + document()->documentMargin());
    return rect;
}
