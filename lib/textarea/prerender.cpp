#include "lib/textarea/prerender.h"

#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>

#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_ft_p.h>
#include <QtGui/private/qrawfont_p.h>

#include FT_GLYPH_H

#include <vector>

namespace prerender {
namespace {

// What the engine keeps to itself, read through a derived class as its own code would.
struct Engine : QFontEngineFT {
    // Only plain, cached, light-hinted outlines small enough for the caches are rendered here.
    static bool plain(const QFontEngineFT* fe) {
        return fe->*(&Engine::cacheEnabled) && fe->*(&Engine::antialias) &&
               !(fe->*(&Engine::embolden)) && !(fe->*(&Engine::obliquen)) &&
               fe->defaultHintStyle() == HintLight && !fe->isBitmapFont() &&
               !fe->isScalableBitmap() && FT_IS_SCALABLE(fe->non_locked_face());
    }
    // The flags of QFontEngineFT::loadGlyph for an antialiased outline without a transform.
    static int loadFlags(const QFontEngineFT* fe) {
        return FT_LOAD_DEFAULT | fe->*(&Engine::default_load_flags) | FT_LOAD_TARGET_LIGHT |
               FT_LOAD_NO_BITMAP | (fe->*(&Engine::forceAutoHint) ? FT_LOAD_FORCE_AUTOHINT : 0);
    }
};

QFontEngineFT* plainEngine(QFontEngine* fe) {
    if (!fe || fe->type() != QFontEngine::Freetype)
        return nullptr;
    auto* ft = static_cast<QFontEngineFT*>(fe);
    return Engine::plain(ft) ? ft : nullptr;
}

// The glyph set painting without a transform reads; null when glyphs are drawn as outlines.
QFontEngineFT::QGlyphSet* paintedSet(QFontEngineFT* fe) {
    QFontEngineFT::QGlyphSet* set = fe->loadGlyphSet(QTransform());
    return set && !set->outline_drawing ? set : nullptr;
}

// Hinted outlines kept from layout to painting, each engine held while any of its are kept.
struct Kept {
    struct Outline {
        FT_Glyph glyph = nullptr;
        short linearAdvance = 0;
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
    void keep(QFontEngineFT* fe, glyph_t glyph, FT_GlyphSlot slot) {
        const qint64 size = qint64(sizeof(FT_OutlineGlyphRec)) +
                            slot->outline.n_points * qint64(sizeof(FT_Vector) + 1) +
                            slot->outline.n_contours * qint64(sizeof(short));
        if (bytes + size > MostBytes)
            return;
        FT_Glyph outline = nullptr;
        if (FT_Get_Glyph(slot, &outline))
            return;
        auto it = engines.find(fe);
        if (it == engines.end()) {
            fe->ref.ref();
            it = engines.insert(fe, {Engine::loadFlags(fe), {}});
        }
        Outline& at = it->glyphs[glyph];
        if (at.glyph)
            FT_Done_Glyph(at.glyph);
        else
            bytes += size;
        at = {outline, short(slot->linearHoriAdvance >> 10)};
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
    ~Kept() { clear(); }
};

// Fonts and their caches belong to one thread; so do the outlines kept for them.
thread_local Kept kept;

QFontEngineFT::Glyph* glyphFrom(FT_BitmapGlyph bitmap, short linearAdvance, short advance) {
    const FT_Bitmap& b = bitmap->bitmap;
    const int pitch = (int(b.width) + 3) & ~3;
    auto* g = new QFontEngineFT::Glyph;
    g->linearAdvance = linearAdvance;
    g->width = ushort(b.width);
    g->height = ushort(b.rows);
    g->x = short(bitmap->left);
    g->y = short(bitmap->top);
    g->advance = advance;
    g->format = QFontEngine::Format_A8;
    // Never null: a null buffer tells Qt to render the glyph again.
    g->data = new uchar[size_t(std::max(1, pitch * int(b.rows)))]();
    for (unsigned row = 0; row < b.rows; ++row)
        memcpy(g->data + row * unsigned(pitch), b.buffer + int(row) * b.pitch, b.width);
    return g;
}

// The sub-pixel positions (in 1/64 pixel) each glyph of one engine is drawn at, as bits.
using Positions = QHash<glyph_t, quint64>;

void render(QFontEngineFT* fe, const Positions& wanted) {
    QFontEngineFT::QGlyphSet* set = paintedSet(fe);
    if (!set)
        return;
    const auto have = [set](glyph_t glyph, int at) {
        const QFontEngineFT::Glyph* g = set->getGlyph(glyph, QFixedPoint(QFixed::fromFixed(at), 0));
        return g && g->data && g->format == QFontEngine::Format_A8;
    };
    FT_Face face = fe->lockFace();
    const int flags = Engine::loadFlags(fe);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        quint64 missing = 0;
        for (int at = 0; at < 64; ++at)
            if ((it.value() >> at & 1) && !have(it.key(), at))
                missing |= quint64(1) << at;
        if (!missing)
            continue;
        FT_Glyph outline = nullptr;
        short linearAdvance = 0;
        if (const Kept::Outline k = kept.find(fe, it.key()); k.glyph) {
            if (FT_Glyph_Copy(k.glyph, &outline))
                continue;
            linearAdvance = k.linearAdvance;
        } else {
            // Qt sets its own transform before each load it makes.
            FT_Set_Transform(face, nullptr, nullptr);
            if (FT_Load_Glyph(face, it.key(), flags) ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
                FT_Get_Glyph(face->glyph, &outline))
                continue;
            linearAdvance = short(face->glyph->linearHoriAdvance >> 10);
        }
        // The glyph keeps the slot's advance in 16.16; Qt rounds the 26.6 one to pixels.
        const auto advance = short(((outline->advance.x >> 10) + 32) >> 6);
        for (int at = 0; at < 64; ++at) {
            if (!(missing >> at & 1))
                continue;
            // FreeType moves the hinted outline by the load's delta; so does this.
            FT_Glyph copy = nullptr;
            if (FT_Glyph_Copy(outline, &copy))
                continue;
            FT_Vector delta{at, 0};
            if (at)
                FT_Glyph_Transform(copy, nullptr, &delta);
            if (!FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_LIGHT, nullptr, 1)) {
                auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
                if (bitmap->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    set->setGlyph(it.key(), QFixedPoint(QFixed::fromFixed(at), 0),
                                  glyphFrom(bitmap, linearAdvance, advance));
            }
            FT_Done_Glyph(copy);
        }
        FT_Done_Glyph(outline);
    }
    fe->unlockFace();
}

} // namespace

void prepare(const QFont& font, QStringView text) {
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
    QHash<QFontEngineFT*, std::vector<glyph_t>> glyphs;
    for (auto s = scripts.cbegin(); s != scripts.cend(); ++s) {
        QFontEngine* fe = QFontPrivate::get(font)->engineForScript(s.key());
        if (!fe)
            continue;
        for (char32_t c : s.value()) {
            const glyph_t glyph = fe->glyphIndex(c);
            if (!glyph)
                continue;
            if (fe->type() == QFontEngine::Multi) {
                auto* multi = static_cast<QFontEngineMulti*>(fe);
                if (QFontEngineFT* ft =
                        plainEngine(multi->engine(QFontEngineMulti::highByte(glyph))))
                    glyphs[ft].push_back(glyph & 0xffffff);
            } else if (QFontEngineFT* ft = plainEngine(fe)) {
                glyphs[ft].push_back(glyph);
            }
        }
    }
    for (auto g = glyphs.cbegin(); g != glyphs.cend(); ++g) {
        QFontEngineFT* fe = g.key();
        if (!paintedSet(fe))
            continue;
        FT_Face face = fe->lockFace();
        for (glyph_t glyph : g.value()) {
            // Qt loads a glyph into the face's slot only when its cache lacks it; a slot
            // emptied first tells the two apart.
            face->glyph->format = FT_GLYPH_FORMAT_NONE;
            if (fe->loadGlyph(glyph, QFixedPoint(), QFontEngine::Format_None, true) &&
                face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                kept.keep(fe, glyph, face->glyph);
        }
        fe->unlockFace();
    }
}

void forPainting(const QTextLayout& layout, int first, int end) {
    // Without new glyphs (a text drawn before, or ready), looking is all it would do.
    if (kept.engines.isEmpty())
        return;
    if (end < 0 || end > layout.lineCount())
        end = layout.lineCount();
    QHash<QFontEngine*, QFontEngineFT*> engines;
    QHash<QFontEngineFT*, Positions> wanted;
    const qreal x0 = layout.position().x();
    for (int i = first; i < end; ++i) {
        for (const QGlyphRun& run : layout.lineAt(i).glyphRuns()) {
            QFontEngine* fe = QRawFontPrivate::get(run.rawFont())->fontEngine;
            auto known = engines.constFind(fe);
            QFontEngineFT* ft =
                known != engines.cend() ? *known : *engines.insert(fe, plainEngine(fe));
            if (!ft)
                continue;
            Positions& positions = wanted[ft];
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> points = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                const QFixedPoint at =
                    ft->subPixelPositionFor(QFixedPoint(QFixed::fromReal(x0 + points[g].x()), 0));
                positions[glyphs[g]] |= quint64(1) << (at.x.value() & 63);
            }
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        render(it.key(), it.value());
}

void release() {
    kept.clear();
}

} // namespace prerender
