#pragma once

#include "lib/picture/picture.h"

#include <QColor>
#include <QFont>
#include <QStringList>

// The converter's command line, read into plain values before anything is converted.
namespace convert {

// The most processes a batch is converted in.
constexpr int MostJobs = 256;

struct Options {
    QFont font;
    QColor color, background; // invalid: the text area's own
    int width = 0;            // the picture's width in pixels
    qreal scale = 1;          // device pixels to a pixel, as on a screen of that ratio
    picture::Encoding stored; // JPEG at the window's quality unless asked
    bool footer = true;
    int pageHeight = 0;      // the most device rows a page may have, band included; 0: one picture
    bool pageExact = false;  // every page pageHeight tall: a shape asked for
    qint64 maxBytes = 0;     // the most bytes a page's file may have; 0: any
    QString platform;        // where the pictures are posted (--for), as people write it
    int perPost = 0;         // the most pictures a post has there; 0: any
    bool pageNumbers = true; // "2/5" in the band of each page when there are more than one
    bool quiet = false;
    int jobs = 0; // processes converting a batch at once; 0: one for each processor
    QString outputDir;
    QString output;      // empty: beside the input
    QByteArray encoding; // empty: as the byte-order mark says, else the code page
    QStringList inputs;  // "-" for standard input
    QString missingFont; // a --font that is not installed, drawn in another face
};

// What a command line asks for: a conversion with options, or a text to print and an exit status
// (--help and --version on standard output with 0; a usage error, said on one line, with 2).
struct Command {
    enum Kind { Convert, Print, UsageError };
    Kind kind = Convert;
    Options options;
    QString text;
};

// arguments as main() has them, program name first. standardOutputIsTerminal: a picture is
// never written to a terminal.
Command parseCommandLine(const QStringList& arguments, bool standardOutputIsTerminal);

// "poem.txt" gives "poem.jpg" (or "poem.png"), in the same folder or in folder when given.
QString pictureFor(const QString& input, const QString& folder, bool png);
// "poem.jpg" gives "poem-2.jpg" for page 2.
QString pageOf(const QString& picture, int page);

} // namespace convert
