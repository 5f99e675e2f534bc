#pragma once

// The renderer's lights and the world light the weather writes are one record.
#include "foundation/render_light.h"
