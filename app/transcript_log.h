#pragma once

#include <deque>
#include <string>
#include <string_view>

// The timed caption lines of spoken sounds and radio messages. Times are points
// on the simulated day clock in degrees (360 a day, so a second is 1/240 degree).
//
// The day angle starts again at 0 at midnight; the log counts on from 360 instead
// (it adds 360 whenever the day angle falls back), so a line added before
// midnight ends after it and does not hold up the lines behind it. The count
// starts again from the plain day angle whenever the list is empty.
class transcript_log {
public:
    struct caption_line {
        float from_deg = 0.0f;
        float to_deg = 0.0f;
        std::string text;
        bool highlight = false;
    };

    static constexpr std::string_view radio_stop_text{"!! RADIO-STOP !!"};

    // Offsets in seconds from now; nothing when they are equal or not finite.
    void add_caption(const std::string &text, double from_offset_s, double to_offset_s, bool highlight);
    // Caption file text: lines "[a][b]text" are shown from a x 0.1 s to b x 0.12 s
    // from now. Polish letters become plain ones; tokens are split at "[", "]" and
    // line ends only (blanks stay in the text, a carriage return before a line end
    // is dropped); when fewer than three tokens remain, each one is shown from 0 s
    // for 0.12 s per character.
    void load_captions(const std::string &text);
    // The line of a vehicle's radio-stop: shown from now for 10 s.
    void add_radio_stop();
    // Removes the lines whose time is over, strictly in insertion order: a line
    // that ends earlier than an older one waits for it.
    void expire();

    // The day angle on the log's count (see above), degrees: a line is due to be
    // shown once this reaches its from_deg.
    double clock_angle_deg();

    const std::deque<caption_line> &lines() const { return lines_; }
    // No line can end before this point; 360 while the list is empty.
    float next_check_deg() const { return next_check_deg_; }

    // Tests only: no lines, the count back on the plain day angle.
    void reset();

private:
    std::deque<caption_line> lines_;
    float next_check_deg_ = 360.0f;
    // The day angle seen last and the whole days counted on top of it.
    double last_day_angle_deg_ = 0.0;
    double days_deg_ = 0.0;
};

// The one caption list, read by the transcripts panel.
extern transcript_log Transcripts;
