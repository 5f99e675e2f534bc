/*
 * Looks the star model up by file name, keeping a plain pointer.
 */
#include "render/star_dome.h"

#include "model/model_cache.h"

void star_dome::init() { stars_ = TModelCache::ModelByName("skydome_stars.t3d", false); }
