#include "lib/longtext/longtext.h"

#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace longtext {
namespace {

// Laid out at once, a piece costs its length times its line count; a few thousand characters
// keep that small and still hold many lines.
constexpr qsizetype Piece = 1024;

bool rightToLeft(QStringView paragraph) {
    for (QChar c : paragraph) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A hidden text area as wide as memo, in its font: its lines are memo's.
class Scratch {
public:
    explicit Scratch(const TMemo& memo) {
        textarea::setUpOffscreen(area_, memo.font(), memo.width(), memo.Ratio());
    }

    // Where the last line of text starts as memo wraps it; 0 when text is one line.
    qsizetype lastLineStart(const QString& text) {
        area_.setPlainText(text);
        const QTextBlock block = area_.document()->firstBlock();
        area_.document()->documentLayout()->blockBoundingRect(block); // lays it out
        const QTextLayout* lines = block.layout();
        return lines->lineCount() > 1 ? lines->lineAt(lines->lineCount() - 1).textStart() : 0;
    }

private:
    TMemo area_;
};

// Appends paragraph to out, cut into pieces of whole lines.
void cutParagraph(Scratch& scratch, QStringView paragraph, QString& out) {
    // Looked at once: what is left of a paragraph of no right-to-left text has none either.
    if (paragraph.size() <= Piece || rightToLeft(paragraph)) {
        out += paragraph;
        return;
    }
    while (paragraph.size() > Piece) {
        qsizetype wrap = 0;
        // A piece of one line is one wide cluster or a line wider than the piece: try longer
        // pieces a few times, then leave the rest whole.
        for (qsizetype take = Piece; !wrap && take < paragraph.size() && take <= 64 * Piece;
             take *= 2) {
            qsizetype cut = std::min(take, paragraph.size());
            if (paragraph[cut - 1].isHighSurrogate())
                --cut;
            // The last line of the piece may end where the piece does, not where the
            // paragraph's line would: every line before it is the paragraph's own.
            wrap = scratch.lastLineStart(paragraph.left(cut).toString());
        }
        if (!wrap)
            break; // one line: nothing to gain
        out += paragraph.left(wrap);
        out += QLatin1Char('\n');
        paragraph = paragraph.mid(wrap);
    }
    out += paragraph;
}

} // namespace

QString cutAtWraps(const TMemo& memo, const QString& text) {
    const QStringView all(text);
    std::optional<Scratch> scratch;
    QString out;
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView paragraph = all.mid(start, end - start);
        if (paragraph.size() > Piece) {
            if (!scratch) {
                scratch.emplace(memo);
                out.reserve(text.size() + text.size() / 32);
                out += all.left(start);
            }
            cutParagraph(*scratch, paragraph, out);
        } else if (scratch) {
            out += paragraph;
        }
        if (end == text.size())
            break;
        if (scratch)
            out += QLatin1Char('\n');
        start = end + 1;
    }
    return scratch ? out : text;
}

qint64 heightAtLeast(const TMemo& memo, QStringView text, qint64 enough) {
    const QTextDocument* document = memo.document();
    const QFontMetricsF metrics(document->defaultFont());
    // Lines of fallback faces are taller, not lower; a quarter off leaves room for rounding.
    const qreal lineHeight = 0.75 * metrics.height();
    const qreal width = memo.ClientWidth() - 2 * document->documentMargin();
    if (lineHeight <= 0 || width <= 0)
        return 0;
    const qreal most = qreal(enough) / lineHeight; // lines that are enough
    qreal lines = 0;                               // of the paragraphs before
    qreal advance = 0;                             // of the paragraph so far
    for (QChar c : text) {
        if (lines + advance / width > most)
            break;
        if (c == QLatin1Char('\n')) {
            lines += std::max<qreal>(advance / width, 1);
            advance = 0;
            continue;
        }
        const char16_t u = c.unicode();
        // Only letters drawn from the text's own faces: no spaces (they hang past a line's
        // end), marks, controls, digits and symbols that may be emoji, nor scripts that join.
        const bool plain = (u < 0x0590 && c.isLetter()) || (u >= 0x4E00 && u <= 0x9FFF);
        if (!plain)
            continue;
        // A line holds one character even when it is wider than the line.
        advance += std::min(metrics.horizontalAdvance(c), width);
    }
    // The empty line after a final line break is not a line of the text.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        lines += std::max<qreal>(advance / width, 1);
    return qint64(lines * lineHeight);
}

} // namespace longtext
