#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// The program's failure path: thrown out of a handler, shown by the application's default handler.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The default handler's text: the message with a full stop added when its last character sorts
// after the full stop.
QString exceptionBoxText(const QString& message);
// What a failure says, as the default handler shows it.
QString exceptionBoxText(const std::exception_ptr& error);
