#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <vector>

class EmojiHighlighter;

// The multi-line text area. Its text reads and writes CR LF separated, as a memo's does; lines
// are added the way a string list adds them; a double-click is reported, not used to select.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    static constexpr int FrameWidth = 2;      // the sunken frame, on every side
    static constexpr int ScrollBarWidth = 17; // the vertical scroll bar, always shown
    static constexpr int clientWidthFor(int outerWidth) {
        return outerWidth - 2 * FrameWidth - ScrollBarWidth;
    }
    static constexpr int outerWidthFor(int clientWidth) {
        return clientWidth + 2 * FrameWidth + ScrollBarWidth;
    }

    QString Text() const;
    void SetText(const QString& text);
    // Empties the text area as one edit, so Ctrl+Z brings the text back.
    void Clear();
    // Appends one line: after a final line break (or into an empty text) the line and a line
    // break; otherwise a line break and the line. One change of the text.
    void AddLine(const QString& line);

    QColor Color() const;
    void SetColor(const QColor& background);
    QColor FontColor() const;
    void SetFontColor(const QColor& color);

    int ClientWidth() const;
    int ClientHeight() const;

    // Device pixels to a pixel that the text area is drawn at, on screen and in its picture: its
    // screen's, unless set. The font's hinting follows it.
    qreal Ratio() const;
    void SetRatio(qreal ratio);

signals:
    void Change();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool followRatio();
    void renderShownAhead(const QRect& rect);

    qreal ratio_ = 0;         // 0: the screen's
    EmojiHighlighter* emoji_; // owned by the document
};

// Hints the glyphs of memo's blocks not laid out yet, on every core, keeping their outlines for
// painting: before whatever lays them out next, a snapshot or the footer's lines, so that Qt
// loads none of their new glyphs itself on this thread. A snapshot lets go of the outlines.
void prepareUnlaidBlocks(TMemo& memo);

// The text area's content laid out at its width, every line from the first, ready to be painted
// in bands at a scale, the text area's ratio unless set. Picture row 0 is the top of the first
// line: the text area's top margin is scrolled away. Rows and widths count device pixels.
class MemoSnapshot {
public:
    explicit MemoSnapshot(TMemo& memo);
    ~MemoSnapshot();
    MemoSnapshot(const MemoSnapshot&) = delete;
    MemoSnapshot& operator=(const MemoSnapshot&) = delete;

    qreal scale() const { return scale_; }
    void setScale(qreal scale) { scale_ = scale; }
    // Device pixels of a length in pixels at the scale.
    int scaled(int pixels) const { return qRound(pixels * scale_); }

    int width() const { return scaled(width_); }
    // Sum of the heights of the shown lines, without the empty line after a final line break.
    int linesHeight() const;
    int lineCount() const { return int(lines_.size()); }
    // Picture rows of line i (as shown, wrapped pieces counted): from top to before bottom, its
    // place at the line pitch; a taller face's glyphs reach a little beyond it.
    int lineTop(int i) const;
    int lineBottom(int i) const;
    // Where line i starts in the text, paragraph breaks counted as one character.
    int lineStart(int i) const { return lines_[size_t(i)].start; }
    // The text area's font and text colour, for what is drawn beside its lines.
    const QFont& font() const { return font_; }
    const QColor& textColor() const { return text_; }
    // Fills band with rows y0 .. y0 + band.height() - 1 of the picture; rows past the lines
    // show the text area's background.
    void paint(QImage& band, int y0) const;
    // The same with only lines first .. end - 1 drawn, where the whole picture has them, all of
    // their glyphs and nothing of the lines before and after.
    void paintLines(QImage& band, int y0, int first, int end) const;

private:
    struct Line {
        qreal top;
        qreal bottom;
        int start;
        int span;  // of its block in spans_
        int index; // in its block's layout
    };
    void draw(QImage& band, int y0, int first, int end) const;

    struct Span {
        QTextBlock block;
        qreal top;
        qreal height;
    };
    std::vector<Span> spans_;
    std::vector<Line> lines_;
    QColor background_;
    QColor text_;
    QFont font_;
    int width_ = 0;
    qreal linesHeight_ = 0;
    qreal scale_ = 1;
    mutable bool prerendered_ = false;
};
