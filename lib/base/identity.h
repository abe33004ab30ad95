#pragma once

#include <QString>

// Who the program is, for every program of the house: the version comes from the build, so the
// window's caption and the converter's --version cannot disagree.
namespace identity {

// "1.10"
QString version();
// The window's caption: "Zorna Text to Image V1.10".
QString caption();
// The installed desktop entry, without ".desktop".
QString desktopFileName();

} // namespace identity
