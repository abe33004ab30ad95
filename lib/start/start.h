#pragma once

#include <QApplication>

// How every program of the house starts: the window program, the converter, the tests, the fuzz
// target and the benchmark. Whatever they must set up alike (the locale, the platform, Qt's
// translations, the fonts) belongs here and nowhere else. The converter's part stays apart from
// the window's, so that the converter links no application object.
namespace start {

enum class Display {
    Screen,    // the desktop's platform
    Offscreen, // offscreen, unless QT_QPA_PLATFORM names a platform
};

// Every program, before its QApplication exists.
void beforeApplication(Display display);
// Every program, once it exists.
void afterApplication();
// The window's programs, once it exists (the tests' QApplication is made by Qt Test): the
// above, the desktop entry, and the application object initialised and titled.
void afterWindowApplication();

// The window's process: its QApplication with the steps around it.
class WindowProcess {
public:
    WindowProcess(int& argc, char** argv, Display display);
    int exec() { return QApplication::exec(); }

private:
    struct Before {
        explicit Before(Display display) { beforeApplication(display); }
    } before_;
    QApplication app_;
};

// The converter's process: offscreen by default, and of Qt's messages only its errors.
class ConverterProcess {
public:
    ConverterProcess(int& argc, char** argv);

    // Ends the process once its files are on disk and its messages written, without freeing its
    // fonts, glyphs and layouts one by one: the system takes the memory back whole, where that
    // freeing took a tenth of a picture's time. In builds with the sanitizers it returns status
    // instead, for main to return and tear down, which their leak check needs.
    static int leave(int status);

private:
    struct Before {
        Before();
    } before_;
    QApplication app_;
};

} // namespace start
