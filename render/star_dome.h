#pragma once

class TModel3d;

// The star sphere. The renderer turns it about x by the latitude and about the
// vertical axis by the day angle.
class star_dome {
public:
    // Loads "skydome_stars.t3d" through the model cache.
    void init();

    float longitude() const { return longitude_; }
    float latitude() const { return latitude_; }
    // Owned by the model cache; null until init, or when the file is missing.
    TModel3d *model() const { return stars_; }

private:
    float longitude_ = 19.0f; // degrees
    float latitude_ = 52.0f;  // degrees
    TModel3d *stars_ = nullptr;
};
