/*
 * Holds the single application object that Application points at, the hook that lets a run without
 * a person answer message boxes, and the loading of Qt's own translations. Guard runs a handler
 * and hands anything it throws to HandleException. That builds the text with exceptionBoxText and
 * shows a critical box through execMessageBox, so the same hook can answer error boxes.
 */
#include "lib/application/application.h"

#include "lib/application/accessibility.h"
#include "lib/application/messagebox.h"
#include "lib/base/exception.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>

namespace {
TApplication theApplication;

// A function-local static, so the hook exists on first use whatever order globals are initialised
// in.
std::function<bool(QMessageBox&)>& messageBoxHook() {
    static std::function<bool(QMessageBox&)> hook;
    return hook;
}
} // namespace

TApplication* Application = &theApplication;

void SetMessageBoxHook(std::function<bool(QMessageBox&)> hook) {
    messageBoxHook() = std::move(hook);
}

void execMessageBox(QMessageBox& box) {
    // An empty hook is skipped, and a hook that returns false still lets the box show.
    if (messageBoxHook() && messageBoxHook()(box))
        return;
    box.exec();
}

void loadQtTranslations() {
    // Set only after a successful install, so later calls return at once; a failed load is deleted
    // and tried again on the next call.
    static QTranslator* installed = nullptr;
    if (installed)
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Nothing under C or English: qtbase has no file for C, and the English one is empty.
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        installed = translator;
    else
        delete translator;
}

void TApplication::Initialize() {
    loadQtTranslations();
    QApplication::setQuitOnLastWindowClosed(true);
    listOnlyShownControls();
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    QGuiApplication::setApplicationDisplayName(title);
}

void TApplication::Minimize() {
    // Only visible windows that are not popups are minimized; hidden windows and open menus are
    // left alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !w->windowFlags().testFlag(Qt::Popup))
            w->showMinimized();
}

void TApplication::HandleException(const std::exception_ptr& error) {
    // The active window may be null, and the box then has no parent.
    TMessageBox box(QMessageBox::Critical, title_, exceptionBoxText(error),
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ExceptionBox"));
    execMessageBox(box);
}

void TApplication::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}
