/*
 * Turns the sky setting into a cloud model pointer, or null without clouds.
 */
#include "render/sky_clouds.h"

#include "foundation/config.h"
#include "model/model_cache.h"

void sky_clouds::init() {
    const std::string &sky = Global.sky_enabled;
    clouds_ = sky == "1" || sky == "0" ? nullptr : TModelCache::ModelByName(sky, false);
}
