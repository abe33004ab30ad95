/*
 * Turns a failure into the text the default handler shows: its own message, or a fixed text when
 * memory or the type says nothing.
 */
#include "lib/base/exception.h"

#include <new>

QString exceptionBoxText(const QString& message) {
    // "Failed" ends in 'd', which sorts after '.', and gets "Failed."; "Failed!" stays, since '!'
    // sorts before '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString exceptionBoxText(const std::exception_ptr& error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    return exceptionBoxText(message);
}
