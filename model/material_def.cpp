#include "model/material_def.h"

float material_def::effective_opacity() const {
    if (opacity) {
        return *opacity;
    }
    if (texture1 == 0) {
        return 0.0f;
    }
    // not yet built: a texture with an alpha channel should give 0.0; the
    // texture cache that knows it is not there yet.
    return 0.5f;
}
