/*
 * Shows the main form on screen and runs the event loop until the program exits.
 */
#include "lib/start/start.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
    start::WindowProcess app(argc, argv, start::Display::Screen);
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
