/*
 * A status bar and its panes drawn to the stored skin. The bar takes its fixed height from the
 * skin, and each pane paints a one-pixel inset frame and its text centred vertically. The clock
 * pane reads the system locale's formats once and again on each locale change. A 500 ms timer
 * calls tick(), which formats the injected clock's time with those cached formats.
 */
#include "lib/look/statusbar.h"

#include "lib/look/skin.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>

TRzStatusBar::TRzStatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Fixed height, so the bar's height comes only from the skin, whatever its panes hold.
    setFixedHeight(skin::Skin::stored().statusBar.height);
}

TRzStatusPane::TRzStatusPane(QWidget* parent) : QLabel(parent) {
    setIndent(5);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The Dark palette colour raised by the skin's lighten steps, on lighter()'s 0..240 luminance
// scale.
QColor TRzStatusPane::LineColor() const {
    return skin::lighter(palette().color(QPalette::Dark), skin::Skin::stored().statusBar.lighten);
}

void TRzStatusPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), palette().color(QPalette::Button));
    // The rectangle inset by one pixel, its corner pixels left out.
    const QColor line = LineColor();
    // Top, bottom, left and right lines each start two pixels in, so the four corner pixels one
    // pixel in stay the background colour. For example, with w = 10 the top line covers x 2..7.
    p.fillRect(2, 1, w - 4, 1, line);
    p.fillRect(2, h - 2, w - 4, 1, line);
    p.fillRect(1, 2, 1, h - 4, line);
    p.fillRect(w - 2, 2, 1, h - 4, line);

    const QFontMetrics fm(font());
    // "Pp" spans both ascender and descender, so the baseline does not move with the text shown.
    // For example, h = 20, textHeight = 14 and ascent = 11 put the baseline at y = 14.
    const int textHeight = fm.size(Qt::TextSingleLine, QStringLiteral("Pp")).height();
    const int left = skin::Skin::stored().statusBar.textLeft;
    p.setPen(palette().color(QPalette::WindowText));
    p.setClipRect(rect());
    p.drawText(QPoint(left, (h - textHeight) / 2 + fm.ascent()), text());
}

TRzClockStatus::TRzClockStatus(QWidget* parent)
    : TRzStatusPane(parent), clock_([] { return QDateTime::currentDateTime(); }) {
    readFormats();
    // Half a second keeps the shown seconds at most that far behind the clock.
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &TRzClockStatus::tick);
    timer_.start();
    // Fills the text at once instead of leaving it empty until the first timeout.
    tick();
}

void TRzClockStatus::SetClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
    // Shows the new clock's time at once.
    tick();
}

QString TRzClockStatus::TimeFormat(const QLocale& locale) {
    // Long formats carry the time zone ("t"); short ones may lack seconds.
    const QString source = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    bool seconds = false;
    qsizetype minutesEnd = -1;
    // Apostrophes toggle the quoted state, so letters inside quoted literals are neither dropped
    // nor taken as fields. minutesEnd ends up just past the last unquoted 'm'.
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        if (!quoted && c == QLatin1Char('s'))
            seconds = true;
        format += c;
        if (!quoted && c == QLatin1Char('m'))
            minutesEnd = format.size();
    }
    // Adds seconds after the minutes, reusing the character before the minutes run as the
    // separator, or ':' if that is a letter or space. For example, "h:mm AP t" loses 't', giving
    // "h:mm AP " with minutesEnd 4. The run starts at 2 and is preceded by ':', so ":ss" goes in:
    // "h:mm:ss AP".
    if (!seconds && minutesEnd > 0) {
        qsizetype start = minutesEnd;
        while (start > 0 && format[start - 1] == QLatin1Char('m'))
            --start;
        const QChar before = start > 0 ? format[start - 1] : QLatin1Char(':');
        const QChar separator = before.isLetter() || before.isSpace() ? QLatin1Char(':') : before;
        format.insert(minutesEnd, separator + QStringLiteral("ss"));
    }
    // Removing 't' can leave a trailing space or a double space.
    format = format.trimmed();
    while (format.contains(QStringLiteral("  ")))
        format.replace(QStringLiteral("  "), QStringLiteral(" "));
    return format;
}

QString TRzClockStatus::DateTimeText(const QDateTime& when, const QLocale& locale,
                                     const QString& dateFormat, const QString& timeFormat) {
    QString text = locale.toString(when.date(), dateFormat);
    // Midnight is a whole second long: the clock is read at any millisecond.
    const QTime t = when.time();
    // Only the hour, minute and second are compared, so the time is left out for the whole second
    // of midnight.
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += QLatin1Char(' ') + locale.toString(t, timeFormat);
    return text;
}

QString TRzClockStatus::DateTimeText(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    return DateTimeText(when, locale, locale.dateFormat(QLocale::ShortFormat), TimeFormat(locale));
}

// Cached so that each tick does not rebuild the formats.
void TRzClockStatus::readFormats() {
    const QLocale locale = QLocale::system();
    dateFormat_ = locale.dateFormat(QLocale::ShortFormat);
    timeFormat_ = TimeFormat(locale);
}

void TRzClockStatus::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        readFormats();
        tick();
    }
    TRzStatusPane::changeEvent(event);
}

void TRzClockStatus::tick() {
    const QString t = DateTimeText(clock_(), QLocale::system(), dateFormat_, timeFormat_);
    // Ticks come twice a second but the text changes once, so half of them set nothing.
    if (t != text())
        setText(t);
}
