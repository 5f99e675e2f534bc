#include "render/debug_marker.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gfx {

void debug_marker(bool enabled, const char *label, std::source_location where) {
    if (!enabled) {
        return;
    }
    // Only the file's own name: the folders say nothing in a capture.
    const char *file = where.file_name();
    if (const char *slash = std::strrchr(file, '/'); slash != nullptr) {
        file = slash + 1;
    }
    char text[256];
    const int length = std::snprintf(text, sizeof(text), "%s:%u: %s", file, static_cast<unsigned>(where.line()), label);
    if (length > 0) {
        glStringMarkerGREMEDY(std::min<int>(length, sizeof(text) - 1), text);
    }
}

} // namespace gfx
