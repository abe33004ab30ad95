#pragma once

#include <QString>
#include <QStringList>

// The three lines a conversion adds below the text: a separator, the promotional line with the
// shop's address and the contact line.
namespace footer {

QString shopAddress();
QString emailAddress();

// Appended to the text one by one, each a change of its text (conversion::appendFooter).
QStringList lines();

} // namespace footer
