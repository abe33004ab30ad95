#pragma once

#include <QFont>
#include <QPlainTextDocumentLayout>

// The text area's layout, every line at one pitch: the pitch of a line of the document's own font
// (17 pixels for Tahoma 14), whichever faces draw it. Qt gives a line the height of the tallest
// face on it (Noto Sans CJK's lines are 21 pixels at 14, a hinted WenQuanYi's 18, an emoji face's
// less) and a plain text area ignores line heights, so a Chinese post and its Latin footer would
// alternate pitches. Each line keeps its glyphs and is placed with its baseline where a line of
// the document's font has it, as Qt places the lines of a rich text document of fixed line height.
// The picture follows: n lines are n times the pitch.
class EvenLineLayout : public QPlainTextDocumentLayout {
public:
    // The blocks within this many characters of the text's start keep their shaped glyphs once
    // laid out (a few tens of bytes a character), so that painting and the glyph room read the
    // glyphs the layout made; a block past them is shaped again to be painted.
    static constexpr int KeepsShapedUpTo = 200000;
    explicit EvenLineLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}
    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // The pitch of every line, in pixels.
    qreal linePitch() const;

private:
    void measure() const;

    // Kept, since blockBoundingRect runs for every paint and every keystroke.
    mutable QFont font_;
    mutable qreal ascent_ = 0;
    mutable qreal pitch_ = 0;
    mutable bool measured_ = false;
};
