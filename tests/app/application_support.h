#pragma once

#include "app/simulator_app.h"
#include "cab/driver_cab.h"
#include "render/postfx.h"
#include "render/renderer.h"
#include "simulation/item_tables.h"

namespace vk38::test {

// Takes down the application a test started in this process: the modes popped
// and dropped, the driven cab deleted (the tables' reset only forgets it), the
// tables emptied, the renderer's GL objects released while the context lives,
// then the application's own shut-down.
inline void take_down_application() {
    while (Application.unstack_mode()) {
    }
    Application.m_modes = {};
    release_driven_cab();
    simulation::reset_item_tables();
    GfxRenderer.reset();
    gl::postfx::release_shared();
    Application.shut_down();
}

} // namespace vk38::test
