#pragma once

#include <glm/vec3.hpp>

#include <string>

// The renderer's per-frame decisions, apart from GL: sun steps, the cube-map
// refresh, the draw-range adaptation and the error text.
namespace gfx {

// Each component to the nearest 1/250 (halves to even), then back to unit
// length; a zero direction stays zero. Small sun movements then leave the
// shadow map still.
glm::vec3 quantise_sun_direction(const glm::vec3 &direction);

// Minutes since the start of the month: day x 1440 + hour x 60 + minute.
int minute_stamp(int day_of_month, int hour, int minute);

// When the environment cube map is drawn again: on the first request, whenever
// the simulated minute differs from that of the last refresh (either way, so a
// change of month counts) and after 1000 m of camera travel.
class environment_refresh_rule {
public:
    bool due(int stamp, const glm::dvec3 &camera_position_m) const;
    void refreshed(int stamp, const glm::dvec3 &camera_position_m);
    // The next request is due again.
    void reset() { *this = environment_refresh_rule{}; }

private:
    bool refreshed_once_ = false;
    int last_stamp_ = 0;
    glm::dvec3 last_position_m_{0.0};
};

// Frames per second of a stopwatch's decayed sum (shown as sum / 20); 0 for a
// sum of 0, before anything was timed.
float rate_of_stopwatch(float decayed_sum_ms);
// The draw-range factor aimed at for a cpu frame rate: above 90 gives 3.0, above
// 60 gives 1.5, above 30 gives 1.25, otherwise window height / 768, at least 1.
float draw_range_target(float cpu_rate, int window_height);
// One second's move of the factor toward the target: at most 0.05, never past it.
float step_draw_range(float factor, float target);

// The once-a-second part of the renderer's upkeep: the average frame rate and
// the draw-range factor follow the frame and cpu stopwatches.
class draw_range_adaptation {
public:
    // Adds dt seconds; once a whole second has gathered, takes the rates from the
    // stopwatch sums, moves the factor a step and returns true (the caller then
    // runs its other once-a-second work).
    bool update(double dt_s, float frame_sum_ms, float cpu_sum_ms, int window_height, float &factor);
    float average_frame_rate() const { return average_frame_rate_; }

private:
    double accumulator_s_ = 0.0;
    float average_frame_rate_ = 0.0f;
};

// "1280 (GL_INVALID_ENUM)"; codes without a name get empty parentheses.
std::string gl_error_text(unsigned code);

} // namespace gfx
