// Reaches into Qt's private font engine (QFontEngineFT), so it is tied to the Qt it was proven
// on (lib/glyphs/CMakeLists.txt names those versions). When Qt changes, re-check:
// - the members read through Engine and Reach below: cacheEnabled, antialias, embolden, obliquen,
//   default_load_flags, forceAutoHint, freetype, defaultGlyphSet, matrix, and QGlyphSet's
//   outline_drawing, transformationMatrix, getGlyph and setGlyph, QFontEngineFT::Glyph's fields;
// - QFontEngineFT::loadGlyph and loadGlyphFor: the load flags copied from them
//   (Engine::loadFlags), the transform a scaled glyph set loads through, the FreeType calls they
//   make in turn for an outline (rendered() and hint() below make the same), the render mode, and
//   the metrics stored in a Glyph and in the glyph set the layout reads;
// - colour bitmap faces (keepBitmapMetrics): that Qt still turns their cache off, that shaping
//   (recalcAdvances, boundingBox) keeps metrics alone in the default glyph set when it is on, and
//   that painting reads the switch (hasInternalCaching, loadGlyphSet) only inside
//   PaintingBitmaps, after shapeForPainting;
// - then run the parity tests: tst_warmup (metricsAsQtLoadsThem, samePictureOnceReady) and
//   tst_convert (glyphsAsQtRendersThem: the converter's pictures against Qt's own with
//   QT_NO_FT_CACHE=1, at scales 1, 1.5 and 2), under both font set-ups; if they pass, add the
//   version to the list.
#include "lib/glyphs/prerender.h"

#include "lib/base/processors.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>

#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_ft_p.h>
#include <QtGui/private/qrawfont_p.h>
#include <QtGui/private/qtextengine_p.h>

#include FT_GLYPH_H
#include FT_MODULE_H

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace prerender {
namespace {

// What the engine keeps to itself, read through a derived class as its own code would.
struct Engine : QFontEngineFT {
    // Only cached, antialiased outlines, neither emboldened nor slanted, are rendered here.
    static bool outlined(const QFontEngineFT* fe) {
        return fe->*(&Engine::cacheEnabled) && fe->*(&Engine::antialias) &&
               !(fe->*(&Engine::embolden)) && !(fe->*(&Engine::obliquen)) && !fe->isBitmapFont() &&
               !fe->isScalableBitmap() && FT_IS_SCALABLE(fe->non_locked_face());
    }
    // Light-hinted, drawn without a transform (ratio 1).
    static bool plain(const QFontEngineFT* fe) {
        return outlined(fe) && fe->defaultHintStyle() == HintLight &&
               (fe->glyphFormat == Format_A8 || fe->glyphFormat == Format_A32);
    }
    // Unhinted, drawn through a scale (a ratio of 1.5 or 2).
    static bool scaled(const QFontEngineFT* fe) {
        return outlined(fe) && fe->defaultHintStyle() == HintNone && fe->glyphFormat == Format_A8;
    }
    // The flags of QFontEngineFT::loadGlyph for an antialiased outline of either kind, through
    // a transform or not.
    static int loadFlags(const QFontEngineFT* fe) {
        return FT_LOAD_DEFAULT | fe->*(&Engine::default_load_flags) |
               (fe->defaultHintStyle() == HintNone ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_LIGHT) |
               FT_LOAD_NO_BITMAP | (fe->*(&Engine::forceAutoHint) ? FT_LOAD_FORCE_AUTOHINT : 0);
    }
    static const QFreetypeFace* faceOf(const QFontEngineFT* fe) { return fe->*(&Engine::freetype); }
    static void setCache(QFontEngineFT* fe, bool on) { fe->*(&Engine::cacheEnabled) = on; }
};

// The glyph set Qt's layout reads, and the engine's own transform, are private; an explicit
// instantiation may name them.
struct LayoutSet {
    using Type = QFontEngineFT::QGlyphSet QFontEngineFT::*;
    friend Type member(LayoutSet);
};
struct OwnMatrix {
    using Type = FT_Matrix QFontEngineFT::*;
    friend Type member(OwnMatrix);
};
template <typename Tag, typename Tag::Type Member> struct Reach {
    friend typename Tag::Type member(Tag) { return Member; }
};
template struct Reach<LayoutSet, &QFontEngineFT::defaultGlyphSet>;
template struct Reach<OwnMatrix, &QFontEngineFT::matrix>;

QFontEngineFT::QGlyphSet& layoutSet(QFontEngineFT* fe) {
    return fe->*member(LayoutSet{});
}

// The engine, when its glyphs are rendered here: not one with a transform of its own (a
// stretch), which is left to Qt.
QFontEngineFT* ownEngine(QFontEngine* fe) {
    if (!fe || fe->type() != QFontEngine::Freetype)
        return nullptr;
    auto* ft = static_cast<QFontEngineFT*>(fe);
    const FT_Matrix& own = ft->*member(OwnMatrix{});
    if (own.xx != 0x10000 || own.yy != 0x10000 || own.xy != 0 || own.yx != 0)
        return nullptr;
    return ft;
}

// The engine, when the glyphs it lays out are hinted here: light-hinted or unhinted.
QFontEngineFT* layoutEngine(QFontEngine* fe) {
    QFontEngineFT* ft = ownEngine(fe);
    return ft && (Engine::plain(ft) || Engine::scaled(ft)) ? ft : nullptr;
}

// The engine, when the glyphs it paints through scale (1: none) are rendered here.
QFontEngineFT* paintingEngine(QFontEngine* fe, qreal scale) {
    QFontEngineFT* ft = ownEngine(fe);
    return ft && (scale == 1 ? Engine::plain(ft) : Engine::scaled(ft)) ? ft : nullptr;
}

// The glyph set painting through a scale reads; null when glyphs are drawn as outlines.
QFontEngineFT::QGlyphSet* paintedSet(QFontEngineFT* fe, qreal scale = 1) {
    QFontEngineFT::QGlyphSet* set =
        fe->loadGlyphSet(scale == 1 ? QTransform() : QTransform::fromScale(scale, scale));
    return set && !set->outline_drawing ? set : nullptr;
}

// How QFontEngineFT::loadGlyph loads an outline for a glyph set and renders it. Outlines here
// are loaded without a transform and transformed as FreeType's load would transform them.
struct Load {
    int flags = 0;
    bool transformed = false;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000}; // the set's transform (the engine has none)
    FT_Render_Mode mode = FT_RENDER_MODE_LIGHT;
};

// For a glyph set through a transform (scaledSet), or the untransformed one (null).
Load loadFor(const QFontEngineFT* fe, const QFontEngineFT::QGlyphSet* scaledSet) {
    if (!scaledSet)
        return {Engine::loadFlags(fe)};
    return {Engine::loadFlags(fe), true, scaledSet->transformationMatrix, FT_RENDER_MODE_NORMAL};
}

// Where an engine's glyphs come from, for a FreeType of another thread to load them as Qt does.
struct Source {
    QByteArray file;
    int index = 0;
    int xsize = 0; // 26.6, as Qt sizes its face
    int ysize = 0;
    Load load;
};

std::optional<Source> sourceOf(QFontEngineFT* fe, const Load& load) {
    const QFontEngine::FaceId id = fe->faceId();
    if (!id.filename.startsWith('/'))
        return {}; // a face from memory: only Qt's own has it
    Source source{id.filename, id.index, 0, 0, load};
    fe->lockFace(); // sizes the face for this engine
    source.xsize = Engine::faceOf(fe)->xsize;
    source.ysize = Engine::faceOf(fe)->ysize;
    fe->unlockFace();
    return source;
}

// One thread's own FreeType, set up as Qt sets up its own, with faces of the engines' files. A
// library serves one thread at a time: each thread of a parallel run has its own.
class Hinter {
public:
    Hinter() {
        FT_Init_FreeType(&library_);
        FT_Bool noDarkening = false;
        FT_Property_Set(library_, "cff", "no-stem-darkening", &noDarkening);
    }
    ~Hinter() { FT_Done_FreeType(library_); }
    Hinter(const Hinter&) = delete;
    Hinter& operator=(const Hinter&) = delete;

    FT_Face face(const Source& source) {
        Face& f = faces_[source.file + '#' + QByteArray::number(source.index)];
        if (!f.face && FT_New_Face(library_, source.file.constData(), source.index, &f.face))
            return f.face = nullptr;
        if (f.xsize != source.xsize || f.ysize != source.ysize) {
            FT_Set_Char_Size(f.face, source.xsize, source.ysize, 0, 0);
            f.xsize = source.xsize;
            f.ysize = source.ysize;
        }
        FT_Set_Transform(f.face, nullptr, nullptr);
        return f.face;
    }

private:
    struct Face {
        FT_Face face = nullptr;
        int xsize = 0;
        int ysize = 0;
    };
    FT_Library library_ = nullptr;
    QHash<QByteArray, Face> faces_;
};

// A glyph as Qt's metrics-only load gives it, with its hinted outline.
struct Hinted {
    FT_Glyph outline = nullptr;
    int hinter = 0; // whose library the outline is of
    int linearAdvance = 0;
    int advance = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Hints glyphs k, k + step, k + 2 step, ...: neighbouring glyphs are alike in cost, so threads
// taking every other one share the work evenly.
void hint(Hinter& hinter, int k, int step, const Source& source, const std::vector<glyph_t>& glyphs,
          std::vector<Hinted>& out) {
    FT_Face face = hinter.face(source);
    if (!face)
        return;
    for (size_t i = size_t(k); i < glyphs.size(); i += size_t(step)) {
        // Glyphs that fail here are left to Qt, which has its ways round broken hinting.
        if (FT_Load_Glyph(face, glyphs[i], source.load.flags) ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const int left = int(slot->metrics.horiBearingX) & -64;
        const int right = int(slot->metrics.horiBearingX + slot->metrics.width + 63) & -64;
        const int top = int(slot->metrics.horiBearingY + 63) & -64;
        const int bottom = int(slot->metrics.horiBearingY - slot->metrics.height) & -64;
        Hinted& h = out[i];
        h.hinter = k;
        h.linearAdvance = int(slot->linearHoriAdvance >> 10);
        h.advance = int((slot->advance.x + 32) & -64) >> 6;
        h.x = left >> 6;
        h.y = top >> 6;
        h.width = (right - left) >> 6;
        h.height = (top - bottom) >> 6;
        if (FT_Get_Glyph(slot, &h.outline))
            h.outline = nullptr;
    }
}

// Fewer glyphs than this are not worth a thread.
constexpr qsizetype ShareFrom = 64;

// How many threads a run of glyphs is shared among, this one included.
int threadCount() {
    static const int count = std::clamp(base::processors(), 1, 4);
    return count;
}

// Runs work(k) for k = 0 .. n - 1: k = 0 on this thread, the others each on a thread of its own
// (or here, when no thread can be had).
template <typename Work> void inParallel(int n, const Work& work) {
    std::vector<std::thread> others;
    for (int k = 1; k < n; ++k) {
        try {
            others.emplace_back(work, k);
        } catch (const std::system_error&) {
            work(k);
        }
    }
    work(0);
    for (std::thread& t : others)
        t.join();
}

// Hinted outlines kept from layout to painting, each engine held while any of its are kept.
struct Kept {
    struct Outline {
        FT_Glyph glyph = nullptr;
        short linearAdvance = 0;
        int hinter = -1; // whose library the outline is of; -1: Qt's own
    };
    struct Outlines {
        int flags = 0;
        QHash<glyph_t, Outline> glyphs;
    };
    QHash<QFontEngineFT*, Outlines> engines;
    qint64 bytes = 0;
    static constexpr qint64 MostBytes = 16 << 20;

    Outline find(QFontEngineFT* fe, glyph_t glyph) const {
        auto it = engines.constFind(fe);
        if (it == engines.cend() || it->flags != Engine::loadFlags(fe))
            return {};
        return it->glyphs.value(glyph);
    }
    // Takes the outline over; lets go of it when it is not kept.
    void keep(QFontEngineFT* fe, glyph_t glyph, Outline outline) {
        const FT_Outline& o = reinterpret_cast<FT_OutlineGlyph>(outline.glyph)->outline;
        const qint64 size = qint64(sizeof(FT_OutlineGlyphRec)) +
                            o.n_points * qint64(sizeof(FT_Vector) + 1) +
                            o.n_contours * qint64(sizeof(short));
        auto it = engines.find(fe);
        if (bytes + size > MostBytes || (it != engines.end() && it->glyphs.contains(glyph))) {
            FT_Done_Glyph(outline.glyph);
            return;
        }
        if (it == engines.end()) {
            fe->ref.ref();
            it = engines.insert(fe, {Engine::loadFlags(fe), {}});
        }
        it->glyphs.insert(glyph, outline);
        bytes += size;
    }
    // At the thread's end Qt's fonts and library may be gone: only outlines of the threads' own
    // libraries are let go of.
    void abandon() {
        for (const Outlines& e : std::as_const(engines))
            for (const Outline& o : e.glyphs)
                if (o.hinter >= 0)
                    FT_Done_Glyph(o.glyph);
        engines.clear();
    }
    void clear() {
        for (auto it = engines.begin(); it != engines.end(); ++it) {
            for (const Outline& o : std::as_const(it->glyphs))
                FT_Done_Glyph(o.glyph);
            if (!it.key()->ref.deref())
                delete it.key();
        }
        engines.clear();
        bytes = 0;
    }
};

// Fonts and their caches belong to one thread; so do the outlines kept for them. The outlines
// go before the libraries they are of.
struct State {
    std::vector<std::unique_ptr<Hinter>> hinters;
    Kept kept;
    int keeping = 0; // KeepingOutlines alive

    Hinter& hinter(int k) {
        while (int(hinters.size()) <= k)
            hinters.push_back(std::make_unique<Hinter>());
        return *hinters[size_t(k)];
    }
    ~State() { kept.abandon(); }
};
thread_local State state;

// The hinted outline at a sub-pixel offset, rendered as QFontEngineFT::loadGlyph renders it.
// Uses only the outline's own library.
QFontEngineFT::Glyph* rendered(FT_Glyph outline, short linearAdvance, int at, const Load& load) {
    FT_Glyph copy = nullptr;
    if (FT_Glyph_Copy(outline, &copy))
        return nullptr;
    // FreeType's load transforms the outline and its advance (26.6), then moves the outline by
    // the load's delta; so does this.
    FT_Vector advance{outline->advance.x >> 10, outline->advance.y >> 10};
    FT_Matrix matrix = load.matrix;
    if (load.transformed)
        FT_Vector_Transform(&advance, &matrix);
    FT_Vector delta{at, 0};
    if (load.transformed || at)
        FT_Glyph_Transform(copy, load.transformed ? &matrix : nullptr, at ? &delta : nullptr);
    QFontEngineFT::Glyph* g = nullptr;
    if (!FT_Glyph_To_Bitmap(&copy, load.mode, nullptr, 1)) {
        const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
        const FT_Bitmap& b = bitmap->bitmap;
        if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const int pitch = (int(b.width) + 3) & ~3;
            g = new QFontEngineFT::Glyph;
            g->linearAdvance = linearAdvance;
            g->width = ushort(b.width);
            g->height = ushort(b.rows);
            g->x = short(bitmap->left);
            g->y = short(bitmap->top);
            // Qt rounds the advance to pixels.
            g->advance = short((advance.x + 32) >> 6);
            g->format = QFontEngine::Format_A8;
            // Never null: a null buffer tells Qt to render the glyph again.
            g->data = new uchar[size_t(std::max(1, pitch * int(b.rows)))]();
            for (unsigned row = 0; row < b.rows; ++row)
                memcpy(g->data + row * unsigned(pitch), b.buffer + int(row) * b.pitch, b.width);
        }
    }
    FT_Done_Glyph(copy);
    return g;
}

// The sub-pixel positions (in 1/64 pixel) each glyph of one engine is drawn at, as bits.
using Positions = QHash<glyph_t, quint64>;

// A glyph still to render at the positions of missing, into set: from its kept outline, or else
// loaded from source by the thread's own FreeType.
struct Job {
    QFontEngineFT::QGlyphSet* set;
    glyph_t glyph;
    quint64 missing;
    Kept::Outline outline;
    Load load;
    const Source* source = nullptr;
};

struct Done {
    QFontEngineFT::QGlyphSet* set;
    glyph_t glyph;
    int at;
    QFontEngineFT::Glyph* g;
};

void renderJob(const Job& job, FT_Glyph outline, short linearAdvance, std::vector<Done>& done) {
    for (int at = 0; at < 64; ++at)
        if (job.missing >> at & 1)
            if (QFontEngineFT::Glyph* g = rendered(outline, linearAdvance, at, job.load))
                done.push_back({job.set, job.glyph, at, g});
}

// The job's glyph from its kept outline, or else loaded from face (which may be null: not
// rendered then).
void renderJob(const Job& job, FT_Face face, std::vector<Done>& done) {
    if (job.outline.glyph) {
        renderJob(job, job.outline.glyph, job.outline.linearAdvance, done);
        return;
    }
    FT_Glyph outline = nullptr;
    if (!face || FT_Load_Glyph(face, job.glyph, job.load.flags) ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || FT_Get_Glyph(face->glyph, &outline))
        return;
    renderJob(job, outline, short(face->glyph->linearHoriAdvance >> 10), done);
    FT_Done_Glyph(outline);
}

void renderJobs(Hinter* hinter, const std::vector<Job>& jobs, std::vector<Done>& done) {
    for (const Job& job : jobs)
        renderJob(job, job.source ? hinter->face(*job.source) : nullptr, done);
}

// Glyphs whose outline is of Qt's own library, or that only Qt's face has.
void renderWithQt(QFontEngineFT* fe, const std::vector<Job>& jobs) {
    FT_Face face = fe->lockFace();
    std::vector<Done> done;
    // Qt sets its own transform before each load it makes.
    FT_Set_Transform(face, nullptr, nullptr);
    for (const Job& job : jobs)
        renderJob(job, face, done);
    fe->unlockFace();
    for (const Done& d : done)
        d.set->setGlyph(d.glyph, QFixedPoint(QFixed::fromFixed(d.at), 0), d.g);
}

void render(const QHash<QFontEngineFT*, Positions>& wanted, Cores cores, qreal scale) {
    const int threads = threadCount();
    std::vector<std::vector<Job>> jobs(static_cast<size_t>(threads));
    QHash<QFontEngineFT*, std::vector<Job>> withQt;
    std::vector<std::unique_ptr<Source>> sources;
    size_t next = 0; // the thread the next glyph without an outline goes to
    for (auto e = wanted.cbegin(); e != wanted.cend(); ++e) {
        QFontEngineFT* fe = e.key();
        QFontEngineFT::QGlyphSet* set = paintedSet(fe, scale);
        if (!set)
            continue;
        const Load load = loadFor(fe, scale == 1 ? nullptr : set);
        const Source* source = nullptr;
        for (auto it = e->cbegin(); it != e->cend(); ++it) {
            quint64 missing = 0;
            for (int at = 0; at < 64; ++at) {
                if (!(it.value() >> at & 1))
                    continue;
                // A glyph Qt holds in another form, Qt loads again into the record it has.
                if (!set->getGlyph(it.key(), QFixedPoint(QFixed::fromFixed(at), 0)))
                    missing |= quint64(1) << at;
            }
            if (!missing)
                continue;
            const Kept::Outline outline = state.kept.find(fe, it.key());
            if (outline.glyph && outline.hinter >= 0 && outline.hinter < threads) {
                jobs[size_t(outline.hinter)].push_back({set, it.key(), missing, outline, load});
                continue;
            }
            if (!outline.glyph && !source) {
                // Glyphs laid out before (the text area's own lines) are loaded once more.
                if (std::optional<Source> s = sourceOf(fe, load)) {
                    sources.push_back(std::make_unique<Source>(*s));
                    source = sources.back().get();
                }
            }
            if (!outline.glyph && source)
                jobs[next++ % size_t(threads)].push_back(
                    {set, it.key(), missing, {}, load, source});
            else
                withQt[fe].push_back({set, it.key(), missing, outline, load});
        }
    }
    std::vector<std::vector<Done>> done(static_cast<size_t>(threads));
    std::vector<Hinter*> hinters; // the state is this thread's: the others get theirs here
    size_t count = 0;
    for (int k = 0; k < threads; ++k) {
        count += jobs[size_t(k)].size();
        hinters.push_back(&state.hinter(k));
    }
    const auto work = [&](int k) {
        renderJobs(hinters[size_t(k)], jobs[size_t(k)], done[size_t(k)]);
    };
    if (count < ShareFrom || cores == Cores::One) { // one library at a time, all here
        for (int k = 0; k < threads; ++k)
            work(k);
    } else {
        inParallel(threads, work);
    }
    for (const std::vector<Done>& d : done)
        for (const Done& one : d)
            one.set->setGlyph(one.glyph, QFixedPoint(QFixed::fromFixed(one.at), 0), one.g);
    for (auto it = withQt.cbegin(); it != withQt.cend(); ++it)
        renderWithQt(it.key(), it.value());
}

// Glyphs new to the engine, hinted by the threads' own FreeTypes: their metrics go into Qt's
// layout cache as its own load would put them, their outlines are kept.
void hintNew(QFontEngineFT* fe, const Source& source, const std::vector<glyph_t>& glyphs,
             Cores cores) {
    const qsizetype count = qsizetype(glyphs.size());
    const int threads = count < ShareFrom || cores == Cores::One ? 1 : threadCount();
    std::vector<Hinter*> hinters; // the state is this thread's: the others get theirs here
    for (int k = 0; k < threads; ++k)
        hinters.push_back(&state.hinter(k));
    std::vector<Hinted> hinted(glyphs.size());
    inParallel(threads,
               [&](int k) { hint(*hinters[size_t(k)], k, threads, source, glyphs, hinted); });
    QFontEngineFT::QGlyphSet& set = layoutSet(fe);
    for (qsizetype i = 0; i < count; ++i) {
        const Hinted& h = hinted[size_t(i)];
        if (!h.outline)
            continue;
        // Qt caches no metrics too large for its glyph record.
        const bool fits = h.width <= 0xFF && h.height <= 0xFF && h.linearAdvance <= 0x7FFF;
        if (fits && !set.getGlyph(glyphs[size_t(i)])) {
            auto* g = new QFontEngineFT::Glyph;
            g->linearAdvance = short(h.linearAdvance);
            g->width = ushort(h.width);
            g->height = ushort(h.height);
            g->x = short(h.x);
            g->y = short(h.y);
            g->advance = short(h.advance);
            g->format = fe->glyphFormat;
            set.setGlyph(glyphs[size_t(i)], QFixedPoint(), g);
        }
        state.kept.keep(fe, glyphs[size_t(i)], {h.outline, short(h.linearAdvance), h.hinter});
    }
}

// An engine of a face from memory: Qt's own loads, each outline taken from its face's slot.
void captureNew(QFontEngineFT* fe, const std::vector<glyph_t>& glyphs) {
    FT_Face face = fe->lockFace();
    for (glyph_t glyph : glyphs) {
        // Qt loads a glyph into the face's slot only when its cache lacks it; a slot
        // emptied first tells the two apart.
        face->glyph->format = FT_GLYPH_FORMAT_NONE;
        FT_Glyph outline = nullptr;
        if (fe->loadGlyph(glyph, QFixedPoint(), QFontEngine::Format_None, true) &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && !FT_Get_Glyph(face->glyph, &outline))
            state.kept.keep(fe, glyph, {outline, short(face->glyph->linearHoriAdvance >> 10), -1});
    }
    fe->unlockFace();
}

} // namespace

void prepare(const QFont& font, QStringView text, Cores cores) {
    // Each character once, grouped by script: the layout asks each script's engine.
    std::vector<quint64> seen((QChar::LastValidCodePoint + 64) / 64);
    QHash<int, std::vector<char32_t>> scripts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (seen[c / 64] >> (c % 64) & 1)
            continue;
        seen[c / 64] |= quint64(1) << (c % 64);
        const int script = QChar::script(c);
        scripts[script <= QChar::Script_Latin ? int(QChar::Script_Common) : script].push_back(c);
    }
    QHash<QFontEngineFT*, std::vector<glyph_t>> fresh;
    for (auto s = scripts.cbegin(); s != scripts.cend(); ++s) {
        QFontEngine* fe = QFontPrivate::get(font)->engineForScript(s.key());
        if (!fe)
            continue;
        for (char32_t c : s.value()) {
            glyph_t glyph = fe->glyphIndex(c);
            QFontEngineFT* ft = nullptr;
            if (fe->type() == QFontEngine::Multi) {
                auto* multi = static_cast<QFontEngineMulti*>(fe);
                ft = layoutEngine(multi->engine(QFontEngineMulti::highByte(glyph)));
                glyph &= 0xffffff;
            } else {
                ft = layoutEngine(fe);
            }
            if (glyph && ft && !layoutSet(ft).getGlyph(glyph) &&
                !layoutSet(ft).isGlyphMissing(glyph))
                fresh[ft].push_back(glyph);
        }
    }
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        std::vector<glyph_t>& glyphs = it.value();
        std::sort(glyphs.begin(), glyphs.end());
        glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
        if (!paintedSet(it.key()))
            continue;
        if (const std::optional<Source> source = sourceOf(it.key(), loadFor(it.key(), nullptr)))
            hintNew(it.key(), *source, glyphs, cores);
        else
            captureNew(it.key(), glyphs);
    }
}

namespace {

// Where lines first .. end - 1 of layout draw each glyph of plain engines, in device pixels
// through scale.
void collect(const QTextLayout& layout, int first, int end, qreal scale,
             QHash<QFontEngine*, QFontEngineFT*>& engines,
             QHash<QFontEngineFT*, Positions>& wanted) {
    if (end < 0 || end > layout.lineCount())
        end = layout.lineCount();
    const qreal x0 = layout.position().x();
    for (int i = first; i < end; ++i) {
        for (const QGlyphRun& run : layout.lineAt(i).glyphRuns()) {
            QFontEngine* fe = QRawFontPrivate::get(run.rawFont())->fontEngine;
            auto known = engines.constFind(fe);
            QFontEngineFT* ft =
                known != engines.cend() ? *known : *engines.insert(fe, paintingEngine(fe, scale));
            if (!ft)
                continue;
            Positions& positions = wanted[ft];
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> points = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                const QFixedPoint at = ft->subPixelPositionFor(
                    QFixedPoint(QFixed::fromReal((x0 + points[g].x()) * scale), 0));
                positions[glyphs[g]] |= quint64(1) << (at.x.value() & 63);
            }
        }
    }
    // A layout that keeps no shaped glyphs lets go of them after drawing; so it does here,
    // or a book's section would hold all of its shaped lines at once.
    if (!layout.cacheEnabled())
        layout.engine()->freeMemory();
}

} // namespace

void forPainting(const QList<const QTextLayout*>& layouts, qreal scale) {
    // Without new glyphs (a text drawn before, or ready), looking is all it would do: at every
    // ratio, and on every paint of the text area.
    if (state.kept.engines.isEmpty())
        return;
    QHash<QFontEngine*, QFontEngineFT*> engines;
    QHash<QFontEngineFT*, Positions> wanted;
    for (const QTextLayout* layout : layouts)
        collect(*layout, 0, -1, scale, engines, wanted);
    render(wanted, Cores::All, scale);
}

void forPainting(const QTextLayout& layout, int first, int end, Cores cores) {
    if (state.kept.engines.isEmpty())
        return;
    QHash<QFontEngine*, QFontEngineFT*> engines;
    QHash<QFontEngineFT*, Positions> wanted;
    collect(layout, first, end, 1, engines, wanted);
    render(wanted, cores, 1);
}

void release() {
    if (state.keeping == 0)
        state.kept.clear();
}

KeepingOutlines::KeepingOutlines() {
    ++state.keeping;
}

KeepingOutlines::~KeepingOutlines() {
    --state.keeping;
    release();
}

namespace {

// The colour bitmap engines whose metrics Qt keeps, each held while it is listed. Fonts are the
// GUI thread's.
struct BitmapEngines {
    std::vector<QFontEngineFT*> engines;
    int painting = 0;

    void setCaching(bool on) {
        for (QFontEngineFT* fe : engines)
            Engine::setCache(fe, on);
    }
    // Engines that only this list holds go.
    void dropUnused(bool all = false) {
        std::erase_if(engines, [all](QFontEngineFT* fe) {
            if (!all && fe->ref.loadRelaxed() > 1)
                return false;
            Engine::setCache(fe, false);
            if (!fe->ref.deref())
                delete fe;
            return true;
        });
    }
};
// Never destroyed, so that engines still listed at exit stay reachable: they go with the process,
// as Qt's own font cache does.
BitmapEngines& bitmapEngines() {
    static auto* const engines = new BitmapEngines;
    return *engines;
}

} // namespace

void keepBitmapMetrics(const QFont& font, char32_t c) {
    const int script = QChar::script(c);
    QFontEngine* fe = QFontPrivate::get(font)->engineForScript(
        script <= QChar::Script_Latin ? int(QChar::Script_Common) : script);
    if (fe && fe->type() == QFontEngine::Multi) {
        auto* multi = static_cast<QFontEngineMulti*>(fe);
        fe = multi->engine(QFontEngineMulti::highByte(multi->glyphIndex(c)));
    }
    if (!fe || fe->type() != QFontEngine::Freetype)
        return;
    auto* ft = static_cast<QFontEngineFT*>(fe);
    // Qt's cache turned off by hand (QT_NO_FT_CACHE) stays off.
    if (qEnvironmentVariableIntValue("QT_NO_FT_CACHE") != 0)
        return;
    std::vector<QFontEngineFT*>& engines = bitmapEngines().engines;
    if (!ft->isScalableBitmap() || std::find(engines.begin(), engines.end(), ft) != engines.end())
        return;
    if (engines.empty()) // before Qt's fonts and FreeType go
        qAddPostRoutine([] { bitmapEngines().dropUnused(true); });
    bitmapEngines().dropUnused();
    ft->ref.ref();
    engines.push_back(ft);
    Engine::setCache(ft, bitmapEngines().painting == 0);
}

void shapeForPainting(const QTextLayout& layout, int first, int end) {
    // A layout that keeps its shaped glyphs shaped them as it was laid out; emoji are formats.
    if (bitmapEngines().engines.empty() || layout.cacheEnabled() || layout.formats().isEmpty())
        return;
    QTextEngine* engine = layout.engine();
    end = std::min(end, int(engine->lines.size()));
    for (int i = std::max(first, 0); i < end; ++i)
        engine->shapeLine(engine->lines[i]);
}

PaintingBitmaps::PaintingBitmaps() {
    if (bitmapEngines().painting++ == 0)
        bitmapEngines().setCaching(false);
}

PaintingBitmaps::~PaintingBitmaps() {
    if (--bitmapEngines().painting == 0)
        bitmapEngines().setCaching(true);
}

} // namespace prerender
