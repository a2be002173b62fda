// Burns text into a picture with FreeType, in a monospace font that
// fontconfig finds. The font is loaded once per process and shared; drawing
// is serialised, as a FreeType face is not thread-safe.
#pragma once

#include <string>

#include "decoder/picture.h"

// Draws text (ASCII; other bytes are shown as '.') with its top-left corner at
// (x, y), in white with a dark outline so it reads on any picture. pixel_height
// is the glyph height. Returns false when no font is available (the picture
// is left as it was).
bool draw_text(Picture* picture, const std::string& text, int x, int y, int pixel_height);

// Whether a font was found (for tests and diagnostics).
bool text_overlay_available();
