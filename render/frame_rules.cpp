/*
 * Decides how often costly work is repeated and how far the scene is drawn. The refresh rule
 * remembers the minute and place of the last refresh, while the adaptation gathers frame time and
 * once a second turns stopwatch sums into rates, a target and one small step of the caller's
 * factor. The remaining functions are stateless helpers.
 */
#include "render/frame_rules.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

float round_half_even(float value) {
    const float rounded = std::round(value);
    // std::round takes halves away from zero, so ties are redone at half scale: 2.5 becomes 2 *
    // round(1.25) = 2, and 3.5 becomes 4.
    if (std::abs(value - std::trunc(value)) == 0.5f) {
        return 2.0f * std::round(value * 0.5f);
    }
    return rounded;
}

} // namespace

glm::vec3 quantise_sun_direction(const glm::vec3 &direction) {
    glm::vec3 stepped = direction * 250.0f;
    for (int i = 0; i < 3; ++i) {
        stepped[i] = round_half_even(stepped[i]);
    }
    stepped *= 0.004f;
    const float length = glm::length(stepped);
    // Not finite or zero: kept as it is rather than divided into NaN.
    return length > 0.0f && std::isfinite(length) ? stepped / length : stepped;
}

int minute_stamp(int day_of_month, int hour, int minute) {
    return day_of_month * 1440 + hour * 60 + minute;
}

// Changes nothing itself: it keeps answering true until refreshed is called. The distance is a
// straight line from the last refresh, so circling within 1000 m does not trigger it.
bool environment_refresh_rule::due(int stamp, const glm::dvec3 &camera_position_m) const {
    return !refreshed_once_ || stamp != last_stamp_ || glm::distance(camera_position_m, last_position_m_) >= 1000.0;
}

void environment_refresh_rule::refreshed(int stamp, const glm::dvec3 &camera_position_m) {
    refreshed_once_ = true;
    last_stamp_ = stamp;
    last_position_m_ = camera_position_m;
}

float rate_of_stopwatch(float decayed_sum_ms) {
    // A sum of 400 means 20 ms a frame, hence 50 frames per second.
    return decayed_sum_ms > 0.0f ? 1000.0f / (decayed_sum_ms / 20.0f) : 0.0f;
}

float draw_range_target(float cpu_rate, int window_height) {
    // The bounds are strict, so a rate of exactly 60 gets 1.25.
    if (cpu_rate > 90.0f) {
        return 3.0f;
    }
    if (cpu_rate > 60.0f) {
        return 1.5f;
    }
    if (cpu_rate > 30.0f) {
        return 1.25f;
    }
    return std::max(1.0f, static_cast<float>(window_height) / 768.0f);
}

float step_draw_range(float factor, float target) {
    constexpr float step = 0.05f;
    if (factor < target) {
        // The clamp lands on the target instead of swinging around it: 1.47 toward 1.5 gives 1.5,
        // not 1.52.
        return std::min(factor + step, target);
    }
    return std::max(factor - step, target);
}

bool draw_range_adaptation::update(double dt_s, float frame_sum_ms, float cpu_sum_ms, int window_height,
                                   float &factor) {
    accumulator_s_ += dt_s;
    if (accumulator_s_ < 1.0) {
        return false;
    }
    // The excess over a second is dropped, so one 2.5 s frame causes a single step, not two.
    accumulator_s_ = 0.0;
    average_frame_rate_ = rate_of_stopwatch(frame_sum_ms);
    factor = step_draw_range(factor, draw_range_target(rate_of_stopwatch(cpu_sum_ms), window_height));
    return true;
}

std::string gl_error_text(unsigned code) {
    const char *name = "";
    switch (code) {
    case 0x0500: name = "GL_INVALID_ENUM"; break;
    case 0x0501: name = "GL_INVALID_VALUE"; break;
    case 0x0502: name = "GL_INVALID_OPERATION"; break;
    case 0x0505: name = "GL_OUT_OF_MEMORY"; break;
    case 0x0506: name = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
    default: break;
    }
    return std::to_string(code) + " (" + name + ")";
}

} // namespace gfx
