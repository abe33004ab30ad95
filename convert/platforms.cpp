/*
 * Holds the figures known for each --for platform, each paired with its source, and turns them
 * into page heights in device rows. platforms() is the one table, and platform() finds an entry in
 * it by name. mostRows gives the tallest page a platform's limits allow at a width, aspectRows the
 * height of a shape, and pageRows picks between the two for platformTable. A value of 0 stands for
 * no figure and no limit.
 */
#include "convert/platforms.h"

#include "lib/picture/jpegwriter.h"

#include <QLocale>
#include <climits>

namespace convert {

// A megabyte is read as 1,000,000 bytes: under the limit however the platform counts it.
const std::vector<Platform>& platforms() {
    // Built once on the first call, so pointers from platform() stay valid for the program's life.
    // Fields run name, title, bytes, pixels, longest side, shape width and height, shape source,
    // then pictures a post.
    static const std::vector<Platform> all = {
        {"weibo",
         "Weibo",
         {5000000, "Weibo API documentation, statuses/upload: a picture under 5 MB, JPEG, GIF "
                   "or PNG"},
         {0, "none published: long pictures are kept"},
         {0, "none published: long pictures are kept"},
         0,
         0,
         "",
         {18, "reported by third parties"}},
        {"x",
         "X",
         {5000000, "X API documentation, \"Media upload\": images up to 5 MB"},
         {0, "none documented"},
         {4096, "reported by third parties, not documented: a longer side is scaled down"},
         0,
         0,
         "",
         {4, "X API documentation, media upload \"Best practices\": up to 4 photos in a Post"}},
        {"mastodon",
         "Mastodon",
         {16000000,
          "Mastodon 4.2's default: a picture up to 16 MB (app/models/media_attachment.rb)"},
         {8294400,
          "Mastodon 4.2's default: a larger picture is scaled down to 3840 x 2160's pixels "
          "(app/models/media_attachment.rb)"},
         {0, "none but the pixels"},
         0,
         0,
         "",
         {4, "Mastodon 4.2's default, which a server reports to apps as "
             "statuses.max_media_attachments"}},
        {"xiaohongshu",
         "Xiaohongshu",
         {0, "no official figure"},
         {0, "no official figure"},
         {0, "no official figure"},
         3,
         4,
         "no official figure: 3:4, 1,080 x 1,440, is what people post",
         {0, "no official figure"}},
    };
    return all;
}

// Exact, case-sensitive match on the short name; null for any other name, which the options reader
// turns into a usage error.
const Platform* platform(const QString& name) {
    for (const Platform& p : platforms())
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

// The English locale groups digits as 5,000,000 whatever the system locale. Each platform's pages
// line shows pageRows at width × PlatformScale, with "at most" where there is no shape, since
// pages are then at most that tall.
QString platformTable(int width) {
    const QLocale english(QLocale::English);
    const auto number = [&](qint64 n) { return english.toString(n); };
    const int wide = qRound(width * PlatformScale);
    QString text =
        QStringLiteral(
            "zorna-convert --for NAME makes the pictures for where they are posted: at\n"
            "--scale %1, as phones show a picture about 1,080 pixels wide (%2 pixels at\n"
            "the window's width), in pages of the platform's size, each file within its\n"
            "size. A megabyte is read as 1,000,000 bytes. An option given as well\n"
            "overrides the platform's figure.\n")
            .arg(PlatformScale)
            .arg(number(wide));
    // Pads the label to 18 characters and the figure to 20 so the sources line up.
    const auto row = [&](const char* what, const QString& figure, const char* source) {
        text += QStringLiteral("  %1%2%3\n")
                    .arg(QString::fromLatin1(what).leftJustified(18), figure.leftJustified(20),
                         QString::fromUtf8(source));
    };
    for (const Platform& p : platforms()) {
        text += QStringLiteral("\n%1 (%2)\n").arg(QLatin1String(p.name), QLatin1String(p.title));
        row("file size", p.bytes.value ? number(p.bytes.value) + QStringLiteral(" bytes") : "-",
            p.bytes.source);
        row("pixels", p.pixels.value ? number(p.pixels.value) : "-", p.pixels.source);
        row("longest side", p.side.value ? number(p.side.value) : "-", p.side.source);
        if (p.aspectWidth)
            row("page shape", QStringLiteral("%1:%2").arg(p.aspectWidth).arg(p.aspectHeight),
                p.aspectSource);
        row("pictures a post", p.perPost.value ? number(p.perPost.value) : "-", p.perPost.source);
        const int height = pageRows(&p, wide);
        text += QStringLiteral("  %1%2 x %3%4\n")
                    .arg(QStringLiteral("pages").leftJustified(18), number(wide), number(height),
                         p.aspectWidth ? QString() : QStringLiteral(" at most"));
    }
    return text;
}

// For example, Mastodon at width 1000 gives 8,294,400 / 1000 = 8294 rows, unless MaxDimension is
// smaller. qMax keeps a width of 0 from dividing by zero.
int mostRows(const Platform* p, int width) {
    qint64 most = JpegWriter::MaxDimension;
    if (p && p->side.value)
        most = qMin(most, p->side.value);
    if (p && p->pixels.value)
        most = qMin(most, p->pixels.value / qMax(width, 1));
    return int(most);
}

// qint64 keeps width × height from overflowing int before rounding: 3:4 at 1080 gives 1440. A
// result past INT_MAX is held at INT_MAX.
int aspectRows(int aspectWidth, int aspectHeight, int width) {
    return int(qMin(qRound64(qint64(width) * aspectHeight / double(aspectWidth)), qint64(INT_MAX)));
}

// A shape gives the exact height; without one, the result is the most rows the limits allow.
int pageRows(const Platform* p, int width) {
    return p && p->aspectWidth ? aspectRows(p->aspectWidth, p->aspectHeight, width)
                               : mostRows(p, width);
}

} // namespace convert
