#pragma once

class TModel3d;

// The optional cloud model of the sky.
class sky_clouds {
public:
    // The sky setting "1" or "0" means no clouds; any other text names the model.
    void init();

    // Owned by the model cache; null when the setting names none or it did not load.
    TModel3d *model() const { return clouds_; }

private:
    TModel3d *clouds_ = nullptr;
};
