// The choosers, boxes and system menu from the keyboard and for a screen reader, through the
// real window: Esc and Enter from every control, the accessibility tree, where the boxes stand,
// a long path shown whole, and what the system menu tells a screen reader.

#include "lib/application/dialogs.h"
#include "lib/look/controls.h"
#include "lib/look/skinframe.h"
#include "lib/textarea/memo.h"
#include "support.h"
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace testing;

namespace {

// The zero-width space that the exception box puts inside a long name so the label can wrap it;
// the checks strip it before comparing with the real path.
constexpr QChar ZeroWidthBreak(0x200B);

// Every control that can take the focus, in the dialog's focus order.
QWidgetList focusableControls(QWidget* dialog) {
    QWidgetList controls;
    // Walks the focus chain from the dialog until it comes back round to it. A widget with a focus
    // proxy is skipped so that one control is not counted twice.
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
            controls.append(w);
    return controls;
}

// A label for failure messages: the class name, plus a button's caption and the accessible name
// when present.
QString describe(QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        name += QStringLiteral(" \"%1\"").arg(button->text());
    if (!w->accessibleName().isEmpty())
        name += QStringLiteral(" (%1)").arg(w->accessibleName());
    return name;
}

// The interfaces under iface whose widget is not on screen. A combo box's drop-down list is
// left out: it is the combo box's own, shown when it opens.
void collectHidden(QAccessibleInterface* iface, QStringList& hidden, int& buttons) {
    if (!iface)
        return;
    if (auto* w = qobject_cast<QWidget*>(iface->object())) {
        if (!w->isVisible())
            hidden << describe(w);
        // Counts the Button roles among widget-backed interfaces; onlyShownControlsAreRead
        // compares the count with the number each box should show.
        if (iface->role() == QAccessible::Button)
            ++buttons;
    }
    // Stops at a combo box, so its closed drop-down list is never reported as hidden.
    if (iface->role() == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectHidden(iface->child(i), hidden, buttons);
}

// A failed check inside a modal's handler returns early; the modal must still close.
auto closedAfterwards(QWidget* modal) {
    // Runs when the handler's scope ends, including an early return from a failed QVERIFY, and
    // rejects the modal if it is still open, so whileClosingModals is never left waiting on it.
    return qScopeGuard([modal] {
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
}

struct Seen {
    QAccessible::Event type;
    int child;
    QString name;
};
// File-scope state, because QAccessible's update handler is a plain function pointer that cannot
// capture. While spied is null, spy records nothing.
std::vector<Seen>* spied = nullptr;
QObject* spiedObject = nullptr;
void spy(QAccessibleEvent* event) {
    // Only events from the one watched object, the system menu, are kept; the rest of the window's
    // events are ignored.
    if (spied && event->object() == spiedObject) {
        QAccessibleInterface* iface = event->accessibleInterface();
        spied->push_back(
            {event->type(), event->child(), iface ? iface->text(QAccessible::Name) : QString()});
    }
}

} // namespace

class BoxesTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Made afresh by init for each test function and destroyed in cleanup, which then waits until
    // no modal remains open.
    std::unique_ptr<TForm1> form_;

    // Opens the box or chooser named by which through the window and hands it to respond.
    std::vector<SeenBox> open(const QString& which, const std::function<void(QWidget*)>& respond) {
        // The two choosers open from their buttons. Every other case goes through Start
        // Conversion: "too long" sets MaxTextLength + 1 characters so the conversion refuses, and
        // any other name sets short text. That short text gives the confirmation, or the exception
        // box when openBlocked has spoiled the output folder.
        if (which == QLatin1String("font chooser"))
            return whileClosingModals([&] { QTest::mouseClick(form_->BitBtn2, Qt::LeftButton); },
                                      respond);
        if (which == QLatin1String("colour chooser"))
            return whileClosingModals([&] { QTest::mouseClick(form_->BitBtn3, Qt::LeftButton); },
                                      respond);
        if (which == QLatin1String("too long"))
            form_->Memo1->SetText(QString(TForm1::MaxTextLength + 1, QLatin1Char('a')));
        else
            form_->Memo1->SetText(QStringLiteral("text"));
        return whileClosingModals([&] { QTest::mouseClick(form_->BitBtn1, Qt::LeftButton); },
                                  respond);
    }

    // The window opened on a program folder of that name, whose output folder is then replaced
    // by a plain file: the conversion cannot create its picture.
    bool openBlocked(const QString& name) {
        // Ends with the separator, which is how openMainWindow expects the program folder.
        const QString folder = root_.filePath(name) + QLatin1Char('/');
        if (!QDir().mkpath(folder))
            return false;
        form_ = openMainWindow(folder);
        // Removes the Pic folder that opening the window created, so a plain file named Pic can
        // take its place.
        if (!form_ || !QDir(folder + QStringLiteral("Pic")).removeRecursively())
            return false;
        QFile file(folder + QStringLiteral("Pic"));
        return file.open(QIODevice::WriteOnly);
    }

private slots:
    void initTestCase() {
        startLikeTheProgram();
        QVERIFY(root_.isValid());
    }
    void init() {
        form_ = openMainWindow(root_.path() + QLatin1Char('/'));
        QVERIFY(form_);
    }
    void cleanup() {
        form_.reset();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void choosersTakeEscAndEnter_data() {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<int>("key");
        QTest::newRow("font chooser, Esc") << "font chooser" << int(Qt::Key_Escape);
        QTest::newRow("font chooser, Enter") << "font chooser" << int(Qt::Key_Return);
        QTest::newRow("font chooser, keypad Enter") << "font chooser" << int(Qt::Key_Enter);
        QTest::newRow("colour chooser, Esc") << "colour chooser" << int(Qt::Key_Escape);
        QTest::newRow("colour chooser, Enter") << "colour chooser" << int(Qt::Key_Return);
    }
    // From each control in turn: Esc cancels, Enter confirms as OK does; a focused button other
    // than OK takes Enter as its own press. The chooser never loses a part of itself on the way.
    void choosersTakeEscAndEnter() {
        QFETCH(QString, chooser);
        QFETCH(int, key);
        const bool font = chooser == QLatin1String("font chooser");
        TMemo* memo = form_->Memo1;
        const QFont baseFont = memo->font();
        const QColor baseColor = memo->Color();
        const QString chosenFamily = QStringLiteral("DejaVu Serif");
        const QColor chosenColor(200, 220, 240);

        // Stays -1 until the first opening counts the chooser's focusable controls. The loop then
        // makes one pass per control, opening a fresh chooser each time; with no controls at all,
        // the check after the first pass ends the loop.
        int controls = -1;
        for (int i = 0; controls < 0 || i < controls; ++i) {
            // Each pass starts from the same font and colour, so a change can only come from this
            // pass's key.
            memo->setFont(baseFont);
            memo->SetColor(baseColor);
            QString control;
            bool expectConfirm = false;
            bool closedByKey = false;
            QStringList lostParts;
            const auto seen = open(chooser, [&](QWidget* modal) {
                const auto close = closedAfterwards(modal);
                auto* dialog = static_cast<QDialog*>(modal);
                // A choice that differs from the text area's current one is set first, so a
                // confirmation shows in the text area and a cancel does not.
                if (auto* fonts = qobject_cast<QFontDialog*>(modal))
                    fonts->setCurrentFont(QFont(chosenFamily, 20));
                else if (auto* colors = qobject_cast<QColorDialog*>(modal))
                    colors->setCurrentColor(chosenColor);
                const QWidgetList list = focusableControls(modal);
                if (controls < 0)
                    controls = int(list.size());
                // If this opening offers fewer controls than the first one counted, the chooser is
                // simply closed.
                if (i >= list.size()) {
                    dialog->reject();
                    return;
                }
                // Records the visible parts before the key, so any part the key hides can be named
                // afterwards.
                QWidgetList shownBefore;
                for (QWidget* w : modal->findChildren<QWidget*>())
                    if (w->isVisibleTo(modal) && !w->isWindow())
                        shownBefore << w;
                QWidget* target = list.at(i);
                control = describe(target);
                target->setFocus(Qt::TabFocusReason);
                auto* buttons = modal->findChild<QDialogButtonBox*>();
                QAbstractButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
                QAbstractButton* cancel =
                    buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
                // A push button other than OK and Cancel is expected to take Enter as its own
                // press instead of confirming the chooser.
                const bool otherButton =
                    qobject_cast<QPushButton*>(target) && target != ok && target != cancel;
                // For example, Esc is never a confirmation; Enter on Cancel is not one either;
                // Enter on a list or a spin box confirms as OK would.
                expectConfirm = key != Qt::Key_Escape && target != cancel && !otherButton;
                const bool expectOpen = key != Qt::Key_Escape && otherButton;

                // Keypad Enter is sent with KeypadModifier, as it arrives from a real keypad.
                QTest::keyClick(target, Qt::Key(key),
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                closedByKey = !modal->isVisible();
                if (!closedByKey) {
                    for (QWidget* w : shownBefore)
                        if (!w->isVisibleTo(modal) &&
                            !w->objectName().startsWith(QLatin1String("qt_scrollarea")))
                            lostParts << describe(w);
                }
                if (expectOpen && !closedByKey) {
                    // A button that kept Enter counts as the key being handled. Up to three Esc
                    // presses then close whatever it opened and the chooser itself.
                    closedByKey = true; // the button kept the key, as it should
                    for (int n = 0; n < 3 && modal->isVisible(); ++n)
                        QTest::keyClick(modal, Qt::Key_Escape);
                }
                if (modal->isVisible())
                    dialog->reject();
            });
            // Every pass must see exactly one modal, the chooser, and no second box opened on the
            // way.
            QCOMPARE(seen.size(), size_t(1));
            if (i >= controls)
                break;
            QVERIFY2(closedByKey, qPrintable(QStringLiteral("stayed open: ") + control));
            QVERIFY2(lostParts.isEmpty(), qPrintable(control + QStringLiteral(" hid ") +
                                                     lostParts.join(QStringLiteral(", "))));
            if (font) {
                // The chosen family reaches the text area exactly when a confirmation was
                // expected. Otherwise the whole font, not only its family, must be unchanged.
                QVERIFY2((memo->font().family() == chosenFamily) == expectConfirm,
                         qPrintable(control));
                if (!expectConfirm)
                    QCOMPARE(memo->font(), baseFont);
            } else {
                QVERIFY2((memo->Color() == chosenColor) == expectConfirm, qPrintable(control));
                if (!expectConfirm)
                    QCOMPARE(memo->Color(), baseColor);
            }
        }
        // Guards against a walk that passed trivially because the chooser offered too few
        // controls.
        QVERIFY(controls > 5);
    }

    // With Debian's Tahoma installed, the chooser opens on it and the text area draws its Latin
    // text with it; without it, fontconfig's substitute draws as before.
    void tahomaWhereInstalled() {
        // Skips when that font file is absent, the case where fontconfig's substitute is used
        // instead.
        if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
            QSKIP("fonts-wine is not installed");
        QString family;
        const auto seen = open(QStringLiteral("font chooser"), [&](QWidget* modal) {
            auto* fonts = qobject_cast<QFontDialog*>(modal);
            QVERIFY(fonts);
            family = QFontInfo(fonts->currentFont()).family();
            // Cancels, so only the font the chooser opened on is read.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(family, QStringLiteral("Tahoma"));
        QCOMPARE(QFontInfo(form_->Memo1->font()).family(), QStringLiteral("Tahoma"));
        // Lines as Windows lays Tahoma out: 14-pixel ascent, 3-pixel descent.
        QCOMPARE(QFontMetrics(form_->Memo1->font()).height(), 17);
        // Every glyph of a Latin line comes from Tahoma, and the line is as wide as its advance.
        const QString latin = QStringLiteral("Latin line ABC 123 gjpqy");
        form_->Memo1->SetText(latin);
        const QTextLayout* layout = form_->Memo1->document()->firstBlock().layout();
        QCOMPARE(layout->lineCount(), 1);
        for (const QGlyphRun& run : layout->glyphRuns())
            QCOMPARE(run.rawFont().familyName(), QStringLiteral("Tahoma"));
        // A width equal to the font's own advance rules out fallback glyphs or extra spacing in
        // the laid-out line.
        QCOMPARE(layout->lineAt(0).naturalTextWidth(),
                 QFontMetricsF(form_->Memo1->font()).horizontalAdvance(latin));
    }

    // An open drop-down list keeps Enter for its own choice; the next Enter confirms.
    void openDropDownKeepsEnter() {
        int picked = -1;
        const auto seen = open(QStringLiteral("font chooser"), [&](QWidget* modal) {
            const auto close = closedAfterwards(modal);
            auto* colors = modal->findChild<QComboBox*>(QStringLiteral("FontChooserColor"));
            QVERIFY(colors);
            // Starts from index 0, so two Downs in the open list land on index 2. The first Return
            // only closes the list and leaves the chooser open; the second, sent to the combo box,
            // confirms the chooser.
            colors->setCurrentIndex(0);
            colors->setFocus(Qt::TabFocusReason);
            colors->showPopup();
            QTRY_VERIFY(colors->view()->isVisible());
            QTest::keyClick(colors->view(), Qt::Key_Down);
            QTest::keyClick(colors->view(), Qt::Key_Down);
            QTest::keyClick(colors->view(), Qt::Key_Return);
            QTRY_VERIFY(!colors->view()->isVisible());
            QVERIFY(modal->isVisible());
            picked = colors->currentIndex();
            QTest::keyClick(colors, Qt::Key_Return);
            QVERIFY(!modal->isVisible());
        });
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(picked, 2);
        // The confirmed colour reaches the text area, which shows that the second Enter acted as
        // OK.
        QCOMPARE(form_->Memo1->FontColor(), QColor(0, 128, 0)); // the third: green
    }

    void onlyShownControlsAreRead_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("buttons");
        // The number of buttons each box should offer to a screen reader.
        QTest::newRow("font chooser") << "font chooser" << 2;
        QTest::newRow("colour chooser") << "colour chooser" << 4;
        QTest::newRow("too long") << "too long" << 1;
        QTest::newRow("confirmation") << "confirmation" << 1;
        QTest::newRow("exception box") << "exception box" << 1;
    }
    void onlyShownControlsAreRead() {
        QFETCH(QString, which);
        QFETCH(int, buttons);
        // The exception box only appears when the conversion cannot create its picture, so this
        // row starts from a window whose output folder is blocked.
        if (which == QLatin1String("exception box"))
            QVERIFY(openBlocked(QStringLiteral("blocked")));
        QStringList hidden;
        int seenButtons = 0;
        const auto seen = open(which, [&](QWidget* modal) {
            const auto close = closedAfterwards(modal);
            collectHidden(QAccessible::queryAccessibleInterface(modal), hidden, seenButtons);
            static_cast<QDialog*>(modal)->reject();
        });
        QCOMPARE(seen.size(), size_t(1));
        if (which == QLatin1String("exception box"))
            QCOMPARE(seen.front().objectName, QStringLiteral("ExceptionBox"));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
        QCOMPARE(seenButtons, buttons);
    }

    // The platform's parts speak the desktop's language through Qt's own translations; the
    // program's own texts stay as they are.
    void platformPartsInDesktopLanguage_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("english");
        QTest::addColumn<QStringList>("chinese");
        const QStringList okCancel{"OK", "Cancel"};
        QTest::newRow("font chooser") << "font chooser" << QStringList{"Font", "OK", "Cancel"}
                                      << QStringList{"字体", "确定", "取消"};
        QTest::newRow("colour chooser")
            << "colour chooser" << okCancel << QStringList{"确定", "取消"};
        QTest::newRow("message box") << "too long" << QStringList{"OK"} << QStringList{"确定"};
        QTest::newRow("text area menu")
            << "menu"
            << QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}
            << QStringList{"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)",
                           "粘贴(&P)", "删除",     "全选"};
    }
    void platformPartsInDesktopLanguage() {
        QFETCH(QString, which);
        QFETCH(QStringList, english);
        QFETCH(QStringList, chinese);
        // The expected captions follow the system locale's language, so the same test passes under
        // either desktop language.
        const QStringList expected =
            QLocale::system().language() == QLocale::Chinese ? chinese : english;
        QStringList shown;
        if (which == QLatin1String("menu")) {
            form_->Memo1->SetText(QStringLiteral("文字"));
            // createStandardContextMenu hands the new menu to the caller, so the unique_ptr
            // deletes it.
            const std::unique_ptr<QMenu> menu(form_->Memo1->createStandardContextMenu());
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    shown << action->text().section(QLatin1Char('\t'), 0, 0); // less its keys
            QCOMPARE(shown, expected);
            return;
        }
        const auto seen = open(which, [&](QWidget* modal) {
            const auto close = closedAfterwards(modal);
            // Only the font chooser's title is part of the expected list; the other boxes
            // contribute only their buttons.
            if (qobject_cast<QFontDialog*>(modal))
                shown << modal->windowTitle();
            if (auto* buttons = modal->findChild<QDialogButtonBox*>())
                for (QAbstractButton* button : buttons->buttons())
                    shown << button->text();
            static_cast<QDialog*>(modal)->reject();
        });
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(shown, expected);
        if (which == QLatin1String("too long")) {
            QCOMPARE(seen.front().text, QStringLiteral("Word is too long!"));
            // The box takes its title from the window's caption.
            QCOMPARE(seen.front().title, TForm1::Caption);
        }
    }

    void messageBoxesCentred_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("too long") << "too long";
        QTest::newRow("confirmation") << "confirmation";
    }
    void messageBoxesCentred() {
        QFETCH(QString, which);
        QRect box, screen;
        const auto seen = open(which, [&](QWidget* modal) {
            const auto close = closedAfterwards(modal);
            box = modal->frameGeometry();
            screen = modal->screen()->geometry();
            static_cast<QDialog*>(modal)->accept();
        });
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(seen.front().objectName, QStringLiteral("ShowMessage"));
        // Twice the centres, so that an odd size is not rounded away.
        QVERIFY2(qAbs(2 * box.x() + box.width() - (2 * screen.x() + screen.width())) <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        // The same check applies vertically. For example, a box at y = 100 with height 301 gives
        // 501, and a screen at 0 with height 500 gives 500; the difference of 1 is within the
        // tolerance.
        QVERIFY(qAbs(2 * box.y() + box.height() - (2 * screen.y() + screen.height())) <= 1);
    }

    // A folder name of 200 characters without a break: the box keeps to about half the screen's
    // width, breaks inside the name only, shows every character, and copies the path as it is.
    void longPathShownWhole() {
        // Two hundred 'x' characters with no break point, used as the program folder's name.
        const QString name(200, QLatin1Char('x'));
        QVERIFY(openBlocked(name));
        const QString folder = root_.filePath(name) + QLatin1Char('/');
        QString shown, copied;
        QRect box, screen, label;
        int labelWidth = 0, narrowest = 0, needed = 0, height = 0;
        const auto seen = open(QStringLiteral("exception box"), [&](QWidget* modal) {
            const auto close = closedAfterwards(modal);
            auto* mb = qobject_cast<QMessageBox*>(modal);
            QVERIFY(mb);
            auto* text = mb->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(text);
            shown = mb->text();
            box = mb->frameGeometry();
            screen = mb->screen()->geometry();
            // The label's rectangle in the box's own coordinates, to be compared with the box's
            // size at the origin.
            label = QRect(text->mapTo(mb, QPoint(0, 0)), text->size());
            labelWidth = text->contentsRect().width();
            narrowest = text->minimumSizeHint().width();
            // The height the label needs at its actual width; it must not exceed the height the
            // label was given.
            needed = text->heightForWidth(text->width());
            height = text->height();
            // Ctrl+C copies a message box's content to the clipboard. On a platform without a
            // clipboard the copy stays empty, and the check below is then skipped.
            QTest::keyClick(mb, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            mb->accept();
        });
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(seen.front().icon, QMessageBox::Critical);
        // The message with its breaks removed must name the real path, starting with the blocked
        // Pic file.
        const QString message = QString(shown).remove(ZeroWidthBreak);
        QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"") + folder + "Pic/"),
                 qPrintable(message));
        // Breaks only inside the long name.
        QVERIFY(shown.contains(ZeroWidthBreak));
        // Every break must sit between two x's, that is inside the long name, never elsewhere in
        // the path or the message.
        for (qsizetype i = shown.indexOf(ZeroWidthBreak); i >= 0;
             i = shown.indexOf(ZeroWidthBreak, i + 1))
            QVERIFY2(shown.at(i - 1) == QLatin1Char('x') && shown.at(i + 1) == QLatin1Char('x'),
                     qPrintable(shown));
        // The whole text inside the label, the label inside the box, the box on the screen.
        QVERIFY2(narrowest <= labelWidth,
                 qPrintable(QStringLiteral("%1 > %2").arg(narrowest).arg(labelWidth)));
        QVERIFY2(needed <= height, qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(height)));
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(label));
        QVERIFY(screen.contains(box));
        // The box is at most half the screen wide, with 8 pixels to spare for the frame, and at
        // least a third as wide.
        QVERIFY2(box.width() <= screen.width() / 2 + 8, qPrintable(QString::number(box.width())));
        QVERIFY(box.width() >= screen.width() / 3);
        if (!copied.isEmpty()) {
            QVERIFY(copied.contains(message));
            // The copied text is the plain message: the breaks used only for display must not
            // reach the clipboard.
            QVERIFY(!copied.contains(ZeroWidthBreak));
        }
    }

    // Moving through the system menu with the arrow keys tells a screen reader which item is
    // highlighted, as any menu does.
    void systemMenuTellsItsItems() {
        // The platform's accessibility bridge is reached through Qt's private API; the test is
        // skipped where there is none.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (!platform)
            QSKIP("no accessibility on this platform");
        platform->setActive(true);
        std::vector<Seen> events;
        SkinFrame* frame = form_->findChild<SkinFrame*>();
        QVERIFY(frame);
        spied = &events;
        spiedObject = frame->SystemMenu();
        // The spy replaces the current update handler, which is put back once the menu has closed.
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(spy);

        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Alt+Space opens the frame's system menu, as on Windows.
        QTest::keyClick(form_.get(), Qt::Key_Space, Qt::AltModifier);
        QTRY_VERIFY(frame->SystemMenu()->isVisible());
        QMenu* menu = frame->SystemMenu();
        // Each arrow key should produce one Focus event naming the highlighted item. The expected
        // indices are 0, 2, 0, so index 1 is never highlighted.
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(menu, k);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());

        QAccessible::installUpdateHandler(previous);
        spied = nullptr;
        platform->setActive(false);
        QStringList focused;
        bool started = false, ended = false;
        for (const Seen& e : events) {
            // The menu must also announce that it opened and closed, not only the moves between
            // its items.
            started |= e.type == QAccessible::PopupMenuStart;
            ended |= e.type == QAccessible::PopupMenuEnd;
            if (e.type == QAccessible::Focus && e.child >= 0)
                focused << QStringLiteral("%1 %2").arg(e.child).arg(e.name);
        }
        QVERIFY(started);
        QVERIFY(ended);
        QCOMPARE(focused, QStringList({QStringLiteral("0 Minimize"), QStringLiteral("2 Close"),
                                       QStringLiteral("0 Minimize")}));
    }
};

QTEST_MAIN(BoxesTest)
#include "tst_boxes.moc"
