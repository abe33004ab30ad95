#include "lib/start/start.h"

#include "lib/base/identity.h"
#include "lib/text/codepage.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace start {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool tearsDown = true;
#elif defined(__has_feature)
constexpr bool tearsDown = __has_feature(address_sanitizer);
#else
constexpr bool tearsDown = false;
#endif

QtMessageHandler qtHandler = nullptr;

// Qt's notes at start-up (no XDG_RUNTIME_DIR, what the offscreen platform cannot do) are no news
// for a script, which reads standard error for failures; Qt's errors still get through.
void onlyQtErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (qtHandler)
        qtHandler(type, context, message);
    else
        std::fputs(codepage::encode(message + QLatin1Char('\n')).constData(), stderr);
}
} // namespace

void beforeApplication(Display display) {
    std::setlocale(LC_ALL, "");
    // A file-size limit must fail the write, which is reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (display == Display::Offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void afterApplication() {
    QCoreApplication::setApplicationVersion(identity::version());
}

ConverterProcess::Before::Before() {
    beforeApplication(Display::Offscreen);
    qtHandler = qInstallMessageHandler(onlyQtErrors);
}

ConverterProcess::ConverterProcess(int& argc, char** argv) : app_(argc, argv) {
    afterApplication();
    QCoreApplication::setApplicationName(QStringLiteral("zorna-convert"));
}

int ConverterProcess::leave(int status) {
    if (tearsDown)
        return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace start
