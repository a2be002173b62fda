/*
 * Draws ASCII text onto pictures with one FreeType face. The face is fontconfig's best match for
 * bold monospace and is loaded on first use through a function-local static. draw_text sizes the
 * face, walks the characters and passes each rendered bitmap to draw_glyph, which blends a dark
 * outline and then the white glyph into the pixels. The mutex stops two callers from resizing or
 * rendering the shared face at once. If no font file is found or FreeType fails, the face stays
 * null and draw_text changes nothing.
 */
#include "decoder/text_overlay.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>

namespace {

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::mutex draw_mutex;

    Font()
    {
        std::string path = find_font();
        // Either failure leaves face null, which text_overlay_available and draw_text test. The
        // destructor frees only what was created.
        if (path.empty() || FT_Init_FreeType(&library) != 0)
            return;
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
            face = nullptr;
    }
    ~Font()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    static std::string find_font()
    {
        std::string path;
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config)
            return path;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace:style=Bold"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        return path;
    }
};

Font& font()
{
    static Font f;
    return f;
}

void blend(Picture* p, int x, int y, uint8_t coverage, uint32_t colour)
{
    if (x < 0 || y < 0 || x >= p->width || y >= p->height || coverage == 0)
        return;
    uint32_t& px = p->pixels[static_cast<size_t>(y) * p->width + x];
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t a = (px >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
        // Each colour byte is mixed in proportion to coverage: background 100, colour 255 and
        // coverage 51 give (100*204 + 255*51)/255 = 131. Alpha is always set to 0xFF.
        out |= ((a * (255 - coverage) + b * coverage) / 255) << shift;
    }
    px = out;
}

void draw_glyph(Picture* p, const FT_Bitmap& bm, int left, int top)
{
    // A one-pixel dark outline first, then the white glyph.
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                uint8_t c = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                if (pass == 0) {
                    // The outline pass blends black over the 3x3 neighbourhood of every covered
                    // pixel. The white pass drawn over it then leaves a one-pixel dark rim.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            blend(p, x + dx, y + dy, c, 0xFF000000u);
                } else {
                    blend(p, x, y, c, 0xFFFFFFFFu);
                }
            }
        }
    }
}

}  // namespace

bool text_overlay_available() { return font().face != nullptr; }

bool draw_text(Picture* picture, const std::string& text, int x, int y, int pixel_height)
{
    Font& f = font();
    if (!f.face || !picture || picture->empty())
        return false;
    std::lock_guard lock(f.draw_mutex);
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(std::clamp(pixel_height, 6, 256)));
    // The ascender is in 26.6 fixed point, so >>6 gives whole pixels. Adding it turns the top-left
    // y into the baseline.
    const int baseline = y + static_cast<int>(f.face->size->metrics.ascender >> 6);
    int pen = x;
    for (unsigned char ch : text) {
        FT_ULong code = (ch >= 0x20 && ch < 0x7F) ? ch : '.';
        if (FT_Load_Char(f.face, code, FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot g = f.face->glyph;
        draw_glyph(picture, g->bitmap, pen + g->bitmap_left, baseline - g->bitmap_top);
        // Drawing stops once the pen passes the right edge. Glyphs that are partly outside the
        // picture are clipped pixel by pixel in blend.
        pen += static_cast<int>(g->advance.x >> 6);
        if (pen >= picture->width)
            break;
    }
    return true;
}
