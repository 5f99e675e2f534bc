#include "app/transcript_log.h"

#include "foundation/config.h"
#include "foundation/parser.h"
#include "foundation/transliteration.h"

#include <algorithm>
#include <cmath>
#include <limits>

transcript_log Transcripts;

namespace {

constexpr double seconds_per_degree = 240.0;
constexpr float empty_next_check_deg = 360.0f;

// A point far out stays far out rather than overflowing the float.
float to_point(double angle_deg) {
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(angle_deg, -largest, largest));
}

// A carriage return that ends a line (before its line feed or at the end of the
// text) is dropped; one inside a line stays part of the caption.
std::string without_line_end_returns(const std::string &text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
            continue;
        }
        kept += text[i];
    }
    return kept;
}

} // namespace

double transcript_log::clock_angle_deg() {
    const double day_angle = Global.day_angle_deg;
    if (day_angle < last_day_angle_deg_) {
        days_deg_ += 360.0;
    }
    last_day_angle_deg_ = day_angle;
    // Nothing is measured on the count while the list is empty.
    if (lines_.empty()) {
        days_deg_ = 0.0;
    }
    return day_angle + days_deg_;
}

void transcript_log::add_caption(const std::string &text, double from_offset_s, double to_offset_s, bool highlight) {
    if (from_offset_s == to_offset_s || !std::isfinite(from_offset_s) || !std::isfinite(to_offset_s)) {
        return;
    }
    const double now = clock_angle_deg();
    lines_.push_back(
        {to_point(from_offset_s / seconds_per_degree + now), to_point(to_offset_s / seconds_per_degree + now), text,
         highlight});
    next_check_deg_ = lines_.front().to_deg;
}

void transcript_log::load_captions(const std::string &text) {
    if (text.empty()) {
        return;
    }
    std::string plain = without_line_end_returns(text);
    replace_polish_diacritics(plain);
    cParser parser(plain, cParser::buffer_TEXT);
    constexpr const char *separators = "[]\n";
    constexpr bool keep_case = false;
    while (parser.FetchTokens(3, keep_case, separators)) {
        float start = 0.0f;
        float end = 0.0f;
        std::string caption;
        parser >> start >> end >> caption;
        add_caption(caption, start * 0.1, end * 0.12, false);
    }
    // The clearing fetch above left what it found short of three in the queue.
    parser.SetClearOnFetch(false);
    std::string rest;
    while (parser.FetchTokens(1, keep_case, separators)) {
        parser >> rest;
        if (!rest.empty()) {
            add_caption(rest, 0.0, static_cast<double>(rest.size()) * 0.12, false);
        }
    }
}

void transcript_log::add_radio_stop() {
    add_caption(std::string(radio_stop_text), 0.0, 10.0, false);
}

void transcript_log::expire() {
    const double now = clock_angle_deg();
    if (now < next_check_deg_) {
        return;
    }
    while (!lines_.empty()) {
        if (now < lines_.front().to_deg) {
            next_check_deg_ = lines_.front().to_deg;
            return;
        }
        lines_.pop_front();
    }
    next_check_deg_ = empty_next_check_deg;
}

void transcript_log::reset() {
    lines_.clear();
    next_check_deg_ = empty_next_check_deg;
    last_day_angle_deg_ = 0.0;
    days_deg_ = 0.0;
}
