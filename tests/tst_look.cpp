// The skinned look and the frame's behaviour, checked on the real window.

#include "lib/look/controls.h"
#include "lib/look/skin.h"
#include "lib/look/skinframe.h"
#include "lib/look/statusbar.h"
#include "lib/textarea/memo.h"
#include "shell/Communal.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The client area's top-left corner in form coordinates. The form is 566 by 619 and the client is
// 558 by 588, so this leaves 4 pixels on the left, right and bottom and a 27-pixel caption band
// above (27 + 588 + 4 = 619).
constexpr QPoint ClientOrigin(4, 27);
// Expected both as the stored skin's Form/ClientColor and as the pixel colour of bare client
// background wherever no control is drawn.
const QColor ClientBlue(227, 238, 253);
// The caption text colour while the form is active. storedSkin also expects the group box caption
// to use it, and captionText requires it to be absent from the caption when the form is inactive.
const QColor CaptionActive(62, 106, 170);
const QColor CaptionInactive(188, 213, 245);

// Converting to ARGB32 gives every shot the same format, so pixel(), pixelColor() and whole-image
// comparisons match exactly whatever format grab() returns.
QImage shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor at(const QImage& image, QPoint p) {
    return image.pixelColor(p);
}

// Counts exact colour matches only. The loops include right() and bottom(), so QRect(21, 0, 495,
// 27) covers x 21 to 515 and y 0 to 26.
int countColour(const QImage& image, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// The smallest rectangle holding every pixel where a and b differ.
QRect differingArea(const QImage& a, const QImage& b) {
    // Starts as a null rectangle. Uniting a null rectangle with another gives the other, so the
    // result is the bounding box of all differing pixels, and it stays null when the images are
    // equal; b must be at least as large as a.
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

// Columns holding a pixel darker than the threshold, as a range.
QPair<int, int> inkColumns(const QImage& image, const QRect& area, int threshold = 100) {
    // Works column by column: the break leaves a column at its first dark pixel. If no pixel in
    // the area is darker than the threshold (by qGray's weighted grey), both ends stay -1.
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < threshold) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The offscreen platform cannot shape windows, raise them or grab the keyboard, and says so.
QtMessageHandler previousHandler = nullptr;
// Drops only warnings starting with that exact prefix; every other message goes on to the handler
// that was installed before this one.
void dropMaskWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    previousHandler(type, context, message);
}

// Null when no popup is open or the active popup is not a QMenu, so QTRY_VERIFY(openPopup()) waits
// for a menu that opens after the triggering event.
QMenu* openPopup() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace

// QtTest calls init before and cleanup after each test function, and each row of a name_data slot
// runs its test once, so every row starts from a freshly shown and activated form.
class TestLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedSkin();
    void brokenSkin_data();
    void brokenSkin();
    void windowGeometry();
    void corners_data();
    void corners();
    void clientBackground_data();
    void clientBackground();
    void captionText_data();
    void captionText();
    void longCaptionStopsBeforeButtons();
    void captionIcon();
    void captionButtonImages_data();
    void captionButtonImages();
    void skinnedHeights_data();
    void skinnedHeights();
    void buttonKeepsLeadingBlank();
    void buttonKeys_data();
    void buttonKeys();
    void directionsLabel();
    void lengthLabelRepaints();
    void groupBoxCaption();
    void statusPaneEdges_data();
    void statusPaneEdges();
    void statusLineColour_data();
    void statusLineColour();
    void statusPaneText();
    void clockText_data();
    void clockText();
    void timeFormatHasSecondsNoZone_data();
    void timeFormatHasSecondsNoZone();

    void systemMenuOpens_data();
    void systemMenuOpens();
    void systemMenuItems_data();
    void systemMenuItems();
    void captionButtonsAct();
    void doubleClicks_data();
    void doubleClicks();
    void altF4Closes();
    void captionDragMovesWindow();

private:
    // The first SkinFrame child of the form; callers dereference it without checking, so the form
    // must always create one.
    SkinFrame* frame() const { return form->findChild<SkinFrame*>(); }
    // Some tests need the form active: the caption colour and the keyboard paths depend on it.
    void activate(QWidget* w) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    // Lives for the whole run and becomes the program folder in initTestCase.
    QTemporaryDir folder_;
    // Replaced in init and destroyed in cleanup, so a title, palette, minimized or closed state
    // set by one test never reaches the next.
    std::unique_ptr<TForm1> form;
};

void TestLook::initTestCase() {
    // Installed once for the whole run; the returned handler is kept so dropMaskWarning can pass
    // on everything it does not drop.
    previousHandler = qInstallMessageHandler(dropMaskWarning);
    QVERIFY(folder_.isValid());
    // Points the program folder at the temporary directory, which QTemporaryDir removes when the
    // test object is destroyed.
    Communal::SetProgramFolder(folder_.path());
}

void TestLook::init() {
    // A new form for each test.
    form = std::make_unique<TForm1>();
    form->show();
    // The form must be exposed before activation can be waited for.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    activate(form.get());
}

void TestLook::cleanup() {
    // A loop, because closing one popup can leave another as the active popup.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    form.reset();
}

// The stored skin's text, as compiled in.
QString storedSkinText() {
    // Read from the compiled-in resources. On failure the text is empty, and the tests then fail
    // on errors or on the line count rather than crash.
    QFile file(QStringLiteral(":/skin/skin.ini"));
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

void TestLook::storedSkin() {
    QStringList errors;
    // read returns the parsed skin and appends each fault it finds to errors; the stored skin must
    // produce none.
    const skin::Skin s = skin::Skin::read(storedSkinText(), errors);
    QCOMPARE(errors, QStringList());
    QCOMPARE(s.caption.font.family(), QStringLiteral("Arial"));
    QCOMPARE(s.caption.font.pixelSize(), 16);
    QVERIFY(s.caption.font.bold());
    // Button, label and group box share one face and size, none of them bold.
    for (const QFont& f : {s.button.font, s.label.font, s.groupBox.font}) {
        QCOMPARE(f.family(), QStringLiteral("Arial"));
        QCOMPARE(f.pixelSize(), 14);
        QVERIFY(!f.bold());
    }
    QCOMPARE(s.button.height, 22);
    QCOMPARE(s.button.text, QColor(Qt::black));
    QCOMPARE(s.label.height, 19);
    QCOMPARE(s.label.textLeft, 3);
    QCOMPARE(s.label.text, QColor(Qt::black));
    QCOMPARE(s.groupBox.captionBand, 13);
    QCOMPARE(s.groupBox.caption, CaptionActive);
    QCOMPARE(s.form.clientColor, ClientBlue);
}

// A description with one line changed: each fault is named, and nothing else is.
void TestLook::brokenSkin_data() {
    // The whole line to replace, as it appears in the stored skin.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("changed");
    // The exact fault messages in order. Renaming TextGap to TextGab, for example, yields two: the
    // expected key is missing and the new key is unknown.
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("missing") << "Height=22"
                             << "" << QStringList{"Button/Height: missing"};
    QTest::newRow("misspelled") << "TextGap=5"
                                << "TextGab=5"
                                << QStringList{"Caption/TextGap: missing",
                                               "Caption/TextGab: no such value in the skin"};
    QTest::newRow("not a number") << "Radius=4"
                                  << "Radius=four"
                                  << QStringList{
                                         R"(GroupBox/Radius: "four" is not a whole number)"};
    QTest::newRow("two parts")
        << "Fill=235,243,254"
        << "Fill=235,243"
        << QStringList{R"(GroupBox/Fill: "235,243" is not a colour R,G,B from 0 to 255)"};
    QTest::newRow("out of range")
        << "ClientColor=227,238,253"
        << "ClientColor=227,238,256"
        << QStringList{R"(Form/ClientColor: "227,238,256" is not a colour R,G,B from 0 to 255)"};
    QTest::newRow("bold") << "Bold=1"
                          << "Bold=2" << QStringList{R"(Caption/Bold: "2" is not 0 or 1)"};
}

void TestLook::brokenSkin() {
    QFETCH(QString, line);
    QFETCH(QString, changed);
    QFETCH(QStringList, errors);
    QString text = storedSkinText();
    // The line with its newline must occur exactly once, so the replacement below changes one
    // place only, and a change to the stored skin shows up here rather than as a confusing error
    // list.
    QCOMPARE(text.count(line + QLatin1Char('\n')), 1);
    // The trailing newline anchors the match at the end of the line; the "missing" row replaces
    // the line with an empty one.
    text.replace(line + QLatin1Char('\n'), changed + QLatin1Char('\n'));
    QStringList found;
    // Only the error list matters here; the returned skin is discarded.
    skin::Skin::read(text, found);
    QCOMPARE(found, errors);
}

void TestLook::windowGeometry() {
    QCOMPARE(form->size(), QSize(566, 619));
    // Equal to size() because the window is frameless, so the platform adds no border around it.
    QCOMPARE(form->frameGeometry().size(), QSize(566, 619));
    // Equal minimum and maximum sizes fix the window's size.
    QCOMPARE(form->minimumSize(), form->maximumSize()); // not resizable
    QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form->Client()->geometry(), QRect(ClientOrigin, QSize(558, 588)));
    QCOMPARE(form->windowTitle(), QStringLiteral("Zorna Text to Image V1.10"));
    const QRect area = form->screen()->availableGeometry();
    // Centred on the available screen area within one pixel, which allows for the rounding of odd
    // halves.
    QVERIFY(qAbs(form->frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(form->frameGeometry().center().y() - area.center().y()) <= 1);
    // The icon must carry both the small caption size and the larger one.
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
}

void TestLook::corners_data() {
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("inside");
    // Each corner pixel is cut out of the mask while the pixel 6 in along both axes is kept; 565
    // and 618 are the last column and row of the 566 by 619 form.
    QTest::newRow("top left") << QPoint(0, 0) << QPoint(6, 6);
    QTest::newRow("top right") << QPoint(565, 0) << QPoint(559, 6);
    QTest::newRow("bottom left") << QPoint(0, 618) << QPoint(6, 612);
    QTest::newRow("bottom right") << QPoint(565, 618) << QPoint(559, 612);
}

void TestLook::corners() {
    QFETCH(QPoint, corner);
    QFETCH(QPoint, inside);
    const QRegion mask = form->mask();
    QVERIFY(!mask.contains(corner));
    QVERIFY(mask.contains(inside));
    // The edges' middles are window, only the corners are cut.
    QVERIFY(mask.contains(QPoint(corner.x(), 300)));
    QVERIFY(mask.contains(QPoint(283, corner.y())));
}

void TestLook::clientBackground_data() {
    // Offset by ClientOrigin before sampling, so (10, 440) is form pixel (14, 467).
    QTest::addColumn<QPoint>("point"); // in client coordinates
    QTest::newRow("below the length label") << QPoint(10, 440);
    QTest::newRow("left of the buttons") << QPoint(5, 515);
    QTest::newRow("between the buttons") << QPoint(150, 515);
    QTest::newRow("above the status bar") << QPoint(200, 565);
    QTest::newRow("right of the directions") << QPoint(556, 50);
    QTest::newRow("under the group box's right") << QPoint(556, 560);
}

void TestLook::clientBackground() {
    QFETCH(QPoint, point);
    // Each point lies where no control draws, so only the client fill can colour it.
    QCOMPARE(at(shot(form.get()), ClientOrigin + point), ClientBlue);
}

void TestLook::captionText_data() {
    QTest::addColumn<bool>("active");
    QTest::newRow("active") << true;
    QTest::newRow("inactive") << false;
}

void TestLook::captionText() {
    QFETCH(bool, active);
    // A second top-level window. In the inactive row it takes activation from the form, and it
    // lives until the test ends.
    QWidget other;
    if (!active) {
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        activate(&other);
    }
    QCOMPARE(form->isActiveWindow(), active);
    const QImage image = shot(form.get());
    // From x 21, just right of the 16-pixel icon drawn at x 5, to x 515, just before the minimize
    // button at x 519; the full 27-row band.
    const QRect text(21, 0, 495, 27);
    const QColor expected = active ? CaptionActive : CaptionInactive;
    const QColor other_ = active ? CaptionInactive : CaptionActive;
    // More than 40 pixels of the state's exact colour, none of the other state's, and more than 40
    // white pixels from the white copy drawn beneath the text.
    QVERIFY2(countColour(image, text, expected) > 40, "caption text in its colour");
    QCOMPARE(countColour(image, text, other_), 0);
    QVERIFY2(countColour(image, text, Qt::white) > 40, "the white copy under it");
}

void TestLook::longCaptionStopsBeforeButtons() {
    // 80 capitals, far wider than the caption band.
    form->setWindowTitle(QString(80, QLatin1Char('W')));
    const QImage image = shot(form.get());
    QVERIFY(countColour(image, QRect(21, 0, 495, 27), CaptionActive) > 40);
    // Columns 515 to 518 lie between the text area and the minimize button; the elided caption
    // must leave them without text colour.
    QCOMPARE(countColour(image, QRect(515, 0, 4, 27), CaptionActive), 0); // the gap before Minimize
    const QFontMetrics fm(skin::Skin::stored().caption.font);
    // Shortened to fit 100 pixels with the text's end replaced by dots, while a short text comes
    // back unchanged.
    const QString shown = skin::elideWithDots(fm, form->windowTitle(), 100);
    QVERIFY(shown.endsWith(QStringLiteral("W...")));
    QVERIFY(fm.horizontalAdvance(shown) <= 100);
    QCOMPARE(skin::elideWithDots(fm, QStringLiteral("Zorna"), 100), QStringLiteral("Zorna"));
}

void TestLook::captionIcon() {
    const QImage image = shot(form.get());
    // The same 16 by 16 image the caption draws at (5, 5).
    const QImage icon = QImage(QStringLiteral(":/skin/icons/zorna-text-to-image-16.png"))
                            .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(icon.pixel(x, y)) == 255) {
                ++opaque;
                QCOMPARE(image.pixel(5 + x, 5 + y), icon.pixel(x, y));
            }
    QVERIFY(opaque > 100);
}

void TestLook::captionButtonImages_data() {
    QTest::addColumn<bool>("minimize");
    QTest::addColumn<QRect>("rect");
    // Built from two corner points, both inclusive, so the minimize button spans x 519 to 539, 21
    // pixels.
    QTest::newRow("minimize") << true << QRect(QPoint(519, 5), QPoint(539, 25));
    QTest::newRow("close") << false << QRect(QPoint(542, 5), QPoint(562, 25));
}

void TestLook::captionButtonImages() {
    QFETCH(bool, minimize);
    QFETCH(QRect, rect);
    SkinCaptionButton* button = minimize ? frame()->MinimizeButton() : frame()->CloseButton();
    QCOMPARE(button->geometry(), rect);
    QVERIFY(button->toolTip().isEmpty());
    // The pointer is moved away first so that the normal shot shows no hover.
    QTest::mouseMove(form.get(), QPoint(300, 300));
    const QImage normal = shot(form.get());

    QTest::mouseMove(button);
    // Hover state follows the enter event, so the test waits for it.
    QTRY_VERIFY(button->underMouse());
    const QImage hover = shot(form.get());
    // The bounding box of the changes equals the button's rectangle exactly, so hover and press
    // redraw the whole button image and nothing outside it.
    QCOMPARE(differingArea(normal, hover), rect);

    QTest::mousePress(button, Qt::LeftButton);
    const QImage pressed = shot(form.get());
    QCOMPARE(differingArea(normal, pressed), rect);
    QCOMPARE(differingArea(hover, pressed), rect);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The release point (-30, 30) is relative to the button and lies outside it; QAbstractButton
    // emits clicked only for a release inside.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-30, 30)); // let go outside: no click
    QCOMPARE(clicked.count(), 0);
    QTest::mouseMove(form.get(), QPoint(300, 300));
    // After the pointer leaves, the form must return pixel for pixel to its first shot.
    QTRY_COMPARE(shot(form.get()), normal);
}

void TestLook::skinnedHeights_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("height");
    // True where only plain background lies directly above the widget; lbl1 is false because
    // something is drawn just above it.
    QTest::addColumn<bool>("topFree"); // nothing but background above it
    QTest::addColumn<bool>("bottomFree");
    QTest::newRow("BitBtn1") << "BitBtn1" << 22 << true << true;
    QTest::newRow("btn1") << "btn1" << 22 << true << true;
    QTest::newRow("BitBtn2") << "BitBtn2" << 22 << true << true;
    QTest::newRow("BitBtn3") << "BitBtn3" << 22 << true << true;
    QTest::newRow("lbl1") << "lbl1" << 19 << false << true;
    QTest::newRow("RzStatusBar1") << "RzStatusBar1" << 19 << true << false;
}

void TestLook::skinnedHeights() {
    QFETCH(QString, name);
    QFETCH(int, height);
    QFETCH(bool, topFree);
    QFETCH(bool, bottomFree);
    auto* w = form->findChild<QWidget*>(name);
    QVERIFY(w);
    const QRect before = w->geometry();
    QCOMPARE(before.height(), height);
    // However much taller a geometry asks for, the widget must keep its skinned height.
    w->setGeometry(before.x(), before.y(), before.width(), height + 9); // a layout asks for more
    QCOMPARE(w->height(), height);

    // Down a column away from the text: the image's first and last rows differ from what lies
    // around it, and what lies around it is plain background.
    const QImage image = shot(form.get());
    // The widget's top centre in form coordinates; the column down its middle avoids side borders.
    const QPoint o = w->mapTo(form.get(), QPoint(w->width() / 2, 0));
    const auto px = [&](int dy) { return image.pixel(o.x(), o.y() + dy); };
    if (topFree) {
        // Two equal rows above the widget mean plain background, and a different row 0 means its
        // image starts exactly at its top. With a height of 22 the bottom check compares rows 21,
        // 22 and 23 the same way.
        QCOMPARE(px(-1), px(-2));
        QVERIFY(px(0) != px(-1));
    }
    if (bottomFree) {
        QCOMPARE(px(height), px(height + 1));
        QVERIFY(px(height - 1) != px(height));
    }
}

void TestLook::buttonKeepsLeadingBlank() {
    // The same caption with and without its leading blank, on buttons wide enough for both.
    TbsSkinButton plain(QStringLiteral("Start Conversion"), form->Client());
    // The same caption with a leading blank, to compare how it is drawn.
    TbsSkinButton blank(QStringLiteral(" Start Conversion"), form->Client());
    plain.setGeometry(0, 430, 200, 22);
    blank.setGeometry(0, 460, 200, 22);
    plain.show();
    blank.show();
    // Starting 3 pixels in on each side keeps the button's border out of the ink search.
    const QPair<int, int> a = inkColumns(shot(&plain), QRect(3, 3, 194, 16));
    const QPair<int, int> b = inkColumns(shot(&blank), QRect(3, 3, 194, 16));
    const QFontMetrics fm(skin::Skin::stored().button.font);
    // Centring text one blank wider moves its ink right by half a blank. With a 4-pixel blank,
    // both ends of the ink shift by 2, within one pixel of tolerance.
    const int halfBlank = fm.horizontalAdvance(QLatin1Char(' ')) / 2;
    QVERIFY(halfBlank >= 1);
    QVERIFY2(qAbs(b.first - a.first - halfBlank) <= 1, "drawn shifted by half a blank");
    QVERIFY(qAbs(b.second - a.second - halfBlank) <= 1);
}

void TestLook::buttonKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestLook::buttonKeys() {
    QFETCH(int, key);
    TbsSkinButton button(QStringLiteral("Press"), form->Client());
    button.setGeometry(10, 430, 92, 22);
    button.show();
    // Focus is put elsewhere first so the unfocused shot shows no focus mark.
    form->Memo1->setFocus();
    const QImage unfocused = shot(&button);
    button.setFocus(Qt::TabFocusReason);
    QVERIFY(button.hasFocus());
    QVERIFY2(shot(&button) != unfocused, "keyboard focus is visible");
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Space, Return and Enter must each give exactly one click.
    QTest::keyClick(&button, Qt::Key(key));
    QCOMPARE(clicked.count(), 1);
}

void TestLook::directionsLabel() {
    // The platform's default face and size, not the form's, in black, wrapped, over the client.
    const QFontInfo shown(form->lbl2->font());
    const QFontInfo platform(QApplication::font());
    QCOMPARE(shown.family(), platform.family());
    QCOMPARE(shown.pixelSize(), platform.pixelSize());
    QCOMPARE(form->lbl2->palette().color(QPalette::WindowText), QColor(Qt::black));
    QVERIFY(form->lbl2->wordWrap());
    const QImage image = shot(form->lbl2);
    // The darkest grey anywhere in the label must be below 30, showing that near-black ink is
    // drawn.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    QVERIFY(darkest < 30);
}

void TestLook::lengthLabelRepaints() {
    // The exact texts are pinned: the initial one has a blank after the colon, and the text after
    // typing has none.
    QCOMPARE(form->lbl1->text(), QStringLiteral("The current length: 0"));
    const QImage before = shot(form->lbl1);
    QTest::keyClicks(form->Memo1, QStringLiteral("abcdefgh"));
    // Eight characters typed, so the length reads 8.
    QCOMPARE(form->lbl1->text(), QStringLiteral("The current length:8"));
    const QImage after = shot(form->lbl1);
    QVERIFY(after != before);
    const QPair<int, int> ink = inkColumns(after, after.rect());
    // Ink starts at column 3 or 4, matching the skin's label TextLeft of 3 with a pixel of
    // tolerance for antialiasing.
    QVERIFY2(ink.first >= 3 && ink.first <= 4, "text starts at x 3");
    int darkest = 255;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < 150; ++x)
            darkest = qMin(darkest, qGray(after.pixel(x, y)));
    QVERIFY2(darkest < 30, "black text");
}

void TestLook::groupBoxCaption() {
    // 249 wide, so the caption's centre is expected near x 124, half the width rounded down.
    QCOMPARE(form->grp1->size(), QSize(249, 73));
    const QImage image = shot(form->grp1);
    QRect ink;
    int exact = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < image.width(); ++x) {
            exact += image.pixelColor(x, y) == CaptionActive;
            // A grey threshold of 170 also catches antialiased edge pixels, so the ink rectangle
            // covers the whole caption.
            if (qGray(image.pixel(x, y)) < 170)
                ink |= QRect(x, y, 1, 1);
        }
    QVERIFY2(exact > 0, "caption in its colour");
    QVERIFY2(qAbs(ink.center().x() - 124) <= 2, "centred across the box");
    // The stored skin's caption band is 13 rows, so the caption ink sits in rows 0 to 14 with its
    // middle near row 6.
    QVERIFY2(ink.top() >= 0 && ink.bottom() <= 14, "in the band at the top");
    QVERIFY(qAbs((ink.top() + ink.bottom()) / 2 - 6) <= 2);
}

void TestLook::statusPaneEdges_data() {
    QTest::addColumn<int>("left");
    // Exclusive, so the panes cover x 0 to 168, 215 to 364 and 365 to 557, the last ending at the
    // 558-pixel client width.
    QTest::addColumn<int>("right"); // exclusive
    QTest::newRow("web site") << 0 << 169;
    QTest::newRow("clock") << 215 << 365;
    QTest::newRow("e-mail") << 365 << 558;
}

void TestLook::statusPaneEdges() {
    QFETCH(int, left);
    QFETCH(int, right);
    QPalette palette = form->RzStatusBar1->palette();
    // Fixed palette colours make the expected pixels independent of the platform: a Dark of 160
    // grey gives the 192 grey line, as in statusLineColour.
    palette.setColor(QPalette::Dark, QColor(160, 160, 160));
    palette.setColor(QPalette::Button, QColor(240, 240, 240));
    form->RzStatusBar1->setPalette(palette);
    const QColor bar(240, 240, 240);
    const QColor line(192, 192, 192);
    const QImage image = shot(form->RzStatusBar1);
    // The bar is 19 rows high, so the rows run 0 to 18 and row 9 is the middle.
    const int top = 0, bottom = 18;
    const int mid = 9;
    // The outer ring is the bar's colour.
    QCOMPARE(at(image, {left, mid}), bar);
    QCOMPARE(at(image, {right - 1, mid}), bar);
    QCOMPARE(at(image, {(left + right) / 2, top}), bar);
    QCOMPARE(at(image, {(left + right) / 2, bottom}), bar);
    // The line, one pixel in.
    QCOMPARE(at(image, {left + 1, mid}), line);
    QCOMPARE(at(image, {right - 2, mid}), line);
    QCOMPARE(at(image, {left + 2, top + 1}), line);
    QCOMPARE(at(image, {right - 3, bottom - 1}), line);
    // Its corner pixels left out.
    QCOMPARE(at(image, {left + 1, top + 1}), bar);
    QCOMPARE(at(image, {right - 2, top + 1}), bar);
    QCOMPARE(at(image, {left + 1, bottom - 1}), bar);
    QCOMPARE(at(image, {right - 2, bottom - 1}), bar);
    // Inside: the bar's colour; between the first two panes the bar is empty.
    QCOMPARE(at(image, {left + 3, top + 3}), bar);
    // Columns 169 to 214 belong to no pane and must show only the bar's colour.
    for (int x = 169; x < 215; ++x)
        QCOMPARE(at(image, {x, mid}), bar);
}

void TestLook::statusLineColour_data() {
    QTest::addColumn<QColor>("shadow");
    QTest::addColumn<QColor>("line");
    // Each row pairs a Dark palette colour with the line colour drawn from it; the last row shows
    // a channel stopping at 255.
    QTest::newRow("grey") << QColor(160, 160, 160) << QColor(192, 192, 192);
    QTest::newRow("dark red") << QColor(128, 0, 0) << QColor(191, 0, 0);
    QTest::newRow("black") << QColor(0, 0, 0) << QColor(32, 32, 32);
    QTest::newRow("clamped at white") << QColor(250, 250, 250) << QColor(255, 255, 255);
}

void TestLook::statusLineColour() {
    QFETCH(QColor, shadow);
    QFETCH(QColor, line);
    QPalette palette = form->RzStatusBar1->palette();
    palette.setColor(QPalette::Dark, shadow);
    form->RzStatusBar1->setPalette(palette);
    // Pixel (1, 9) lies on the line, one pixel in from the left edge at mid height, as
    // statusPaneEdges shows.
    const QColor drawn = at(shot(form->RzStatusPane1), {1, 9});
    // Each channel may be off by one, to allow for rounding in the derived colour.
    QVERIFY2(qAbs(drawn.red() - line.red()) <= 1 && qAbs(drawn.green() - line.green()) <= 1 &&
                 qAbs(drawn.blue() - line.blue()) <= 1,
             qPrintable(drawn.name()));
}

void TestLook::statusPaneText() {
    TRzStatusPane* pane = form->RzStatusPane2;
    QCOMPARE(pane->font().pixelSize(), 11); // the window's font
    const QImage image = shot(pane);
    // A darker threshold than the default 100, with the search kept inside the pane's edges.
    const QPair<int, int> ink = inkColumns(image, QRect(2, 2, 165, 15), 128);
    QVERIFY2(ink.first >= 5 && ink.first <= 6, "text 5 pixels from the left");
    // A text longer than the pane is cut at its edge, not shortened with dots.
    pane->setText(QString(60, QLatin1Char('x')));
    const QImage cut = shot(pane);
    // A 60-character text must put ink within two columns of the search area's right end at x 166,
    // so it runs to the edge instead of ending early in dots.
    QVERIFY(inkColumns(cut, QRect(2, 2, 165, 15), 128).second >= 164);
}

void TestLook::clockText_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<bool>("timeShown");
    QTest::newRow("morning") << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)) << true;
    QTest::newRow("one second past midnight")
        << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)) << true;
    // At exactly midnight, even 250 ms into it, only the date is shown; one second later the time
    // appears too.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)) << false;
    QTest::newRow("midnight, read 250 ms into it")
        << QDateTime(QDate(2026, 12, 12), QTime(0, 0, 0, 250)) << false;
}

void TestLook::clockText() {
    QFETCH(QDateTime, when);
    QFETCH(bool, timeShown);
    // The clock's time source is replaced, and the text is read right afterwards, so it must
    // reflect the new time at once.
    form->RzClockStatus1->SetClock([when] { return when; });
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    const QString text = form->RzClockStatus1->text();
    QVERIFY(text.startsWith(date));
    if (!timeShown) {
        QCOMPARE(text, date);
        return;
    }
    // The time follows the date after exactly one blank.
    const QString time = text.mid(date.size() + 1);
    QCOMPARE(text.at(date.size()), QLatin1Char(' '));
    // The seconds appear as two digits, 9 showing as 09.
    QVERIFY2(time.contains(QString::number(when.time().second()).rightJustified(2, u'0')),
             qPrintable(time));
    // Parsing the shown time back with the same format must give the injected time, so the format
    // round-trips hours, minutes and seconds.
    QCOMPARE(locale.toTime(time, TRzClockStatus::TimeFormat(locale)), when.time());
}

void TestLook::timeFormatHasSecondsNoZone_data() {
    QTest::addColumn<QString>("locale");
    // Locales with different scripts and time orders.
    for (const char* name : {"en_US", "de_DE", "zh_CN", "ja_JP", "fr_FR", "ko_KR", "ar_EG"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestLook::timeFormatHasSecondsNoZone() {
    QFETCH(QString, locale);
    const QLocale l(locale);
    const QString format = TRzClockStatus::TimeFormat(l);
    const QString shown = l.toString(QTime(15, 42, 37), format);
    // The locale's own digits for 42 and 37 must appear, so minutes and seconds are in the format.
    QVERIFY2(shown.contains(l.toString(37)), qPrintable(shown));
    QVERIFY2(shown.contains(l.toString(42)), qPrintable(shown));
    // No zone name or offset sign may appear, and no leading or trailing whitespace.
    QVERIFY2(!shown.contains(QLatin1String("UTC")) && !shown.contains(QLatin1String("GMT")) &&
                 !shown.contains(QLatin1Char('+')),
             qPrintable(shown));
    QCOMPARE(shown, shown.trimmed());
}

void TestLook::systemMenuOpens_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("left press on the icon") << "icon";
    QTest::newRow("right press on the caption band") << "band";
    QTest::newRow("Alt+Space") << "keys";
}

void TestLook::systemMenuOpens() {
    QFETCH(QString, how);
    SkinFrame* f = frame();
    // The default position, 21 pixels down at x 5 in form coordinates, serves the icon press and
    // Alt+Space. A right press on the band opens the menu at the press point instead.
    QPoint expected = form->mapToGlobal(QPoint(5, 21));
    if (how == QLatin1String("icon")) {
        QTest::mousePress(f, Qt::LeftButton, {}, QPoint(12, 12));
    } else if (how == QLatin1String("band")) {
        QTest::mousePress(f, Qt::RightButton, {}, QPoint(260, 13));
        expected = form->mapToGlobal(QPoint(260, 13));
    } else {
        QTest::keyClick(form.get(), Qt::Key_Space, Qt::AltModifier);
    }
    QTRY_VERIFY(openPopup());
    QMenu* menu = openPopup();
    // The popup must be the frame's own system menu, not a new one.
    QCOMPARE(menu, f->SystemMenu());
    QCOMPARE(menu->pos(), expected);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QStringLiteral("Mi&nimize"));
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[2]->text(), QStringLiteral("&Close"));
    // Shown in the platform's native text for the shortcut.
    QCOMPARE(actions[2]->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Alt+F4"));
    // Escape closes the menu and leaves the form shown.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!openPopup());
    QVERIFY(form->isVisible());
}

void TestLook::systemMenuItems_data() {
    QTest::addColumn<int>("item");
    QTest::newRow("Minimize") << 0;
    QTest::newRow("Close") << 2;
}

void TestLook::systemMenuItems() {
    QFETCH(int, item);
    // A full click on the icon opens the menu.
    QTest::mousePress(frame(), Qt::LeftButton, {}, QPoint(12, 12));
    QTest::mouseRelease(frame(), Qt::LeftButton, {}, QPoint(12, 12));
    QTRY_VERIFY(openPopup());
    QMenu* menu = openPopup();
    // The item's centre; the pointer is moved there first so the item is under it when clicked.
    const QPoint target = menu->actionGeometry(menu->actions()[item]).center();
    QTest::mouseMove(menu, target);
    QTest::mouseClick(menu, Qt::LeftButton, {}, target);
    QTRY_VERIFY(!openPopup());
    // Minimize leaves the form minimized but still visible; Close hides it.
    if (item == 0) {
        QTRY_VERIFY(form->isMinimized());
        QVERIFY(form->isVisible());
    } else {
        QTRY_VERIFY(!form->isVisible());
    }
}

void TestLook::captionButtonsAct() {
    QTest::mouseClick(frame()->MinimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(form->isMinimized());
    // Restores the window the way the task bar would, so the minimize button can be pressed a
    // second time.
    form->showNormal(); // back from the task bar
    QTRY_VERIFY(!form->isMinimized());
    QTest::mouseClick(frame()->MinimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(form->isMinimized());
    form->showNormal();

    // Close ends the program: the event loop returns.
    QTimer::singleShot(0, this,
                       [this] { QTest::mouseClick(frame()->CloseButton(), Qt::LeftButton); });
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form->isVisible());
}

void TestLook::doubleClicks_data() {
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<bool>("closes");
    // A double-click on the icon closes the form; one on the caption band changes nothing, neither
    // geometry nor state, and opens no menu.
    QTest::newRow("icon") << QPoint(12, 12) << true;
    QTest::newRow("caption band") << QPoint(260, 13) << false;
}

void TestLook::doubleClicks() {
    QFETCH(QPoint, where);
    QFETCH(bool, closes);
    const QRect geometry = form->geometry();
    const Qt::WindowStates state = form->windowState();
    QTest::mouseDClick(frame(), Qt::LeftButton, {}, where);
    // A trailing release finishes the double-click's second press on the frame.
    QTest::mouseRelease(frame(), Qt::LeftButton, {}, where);
    QCOMPARE(!form->isVisible(), closes);
    if (!closes) {
        QCOMPARE(form->geometry(), geometry);
        QCOMPARE(form->windowState(), state);
        QVERIFY(!openPopup());
    }
}

void TestLook::altF4Closes() {
    QTest::keyClick(form->Memo1, Qt::Key_F4, Qt::AltModifier);
    // Checked at once, without waiting, so Alt+F4 must hide the form while the key is handled,
    // even with focus in the memo.
    QVERIFY(!form->isVisible());
}

void TestLook::captionDragMovesWindow() {
    const QPoint start = form->pos();
    // A drag of (37, 23) from inside the caption band must move the window by the same offset; the
    // test waits because the move may arrive later.
    QTest::mousePress(frame(), Qt::LeftButton, {}, QPoint(260, 13));
    QTest::mouseMove(frame(), QPoint(260 + 37, 13 + 23));
    QTest::mouseRelease(frame(), Qt::LeftButton, {}, QPoint(260 + 37, 13 + 23));
    QTRY_COMPARE(form->pos(), start + QPoint(37, 23));
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
