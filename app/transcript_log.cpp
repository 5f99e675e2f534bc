#include "app/transcript_log.h"

#include "foundation/config.h"
#include "foundation/parser.h"
#include "foundation/transliteration.h"

transcript_log Transcripts;

namespace {

constexpr double seconds_per_degree = 240.0;

} // namespace

void transcript_log::add_caption(const std::string &text, double from_offset_s, double to_offset_s, bool highlight) {
    if (from_offset_s == to_offset_s) {
        return;
    }
    const double now = Global.day_angle_deg;
    lines_.push_back({static_cast<float>(from_offset_s / seconds_per_degree + now),
                      static_cast<float>(to_offset_s / seconds_per_degree + now), text, highlight});
    next_check_deg_ = lines_.front().to_deg;
}

void transcript_log::load_captions(const std::string &text) {
    if (text.empty()) {
        return;
    }
    std::string plain = text;
    replace_polish_diacritics(plain);
    cParser parser(plain, cParser::buffer_TEXT);
    constexpr const char *separators = "[]\n\r";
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

void transcript_log::expire() {
    // not yet built
}

void transcript_log::reset() {
    lines_.clear();
    next_check_deg_ = 360.0f;
}
