#pragma once

#include <deque>
#include <string>

// The timed caption lines of spoken sounds and radio messages. Times are points
// on the simulated day clock in degrees (360 a day, so a second is 1/240 degree).
class transcript_log {
public:
    struct caption_line {
        float from_deg = 0.0f;
        float to_deg = 0.0f;
        std::string text;
        bool highlight = false;
    };

    // Offsets in seconds from now; nothing when they are equal.
    void add_caption(const std::string &text, double from_offset_s, double to_offset_s, bool highlight);
    // Caption file text: lines "[a][b]text" are shown from a x 0.1 s to b x 0.12 s
    // from now. Tokens are split at "[", "]" and line ends only (blanks stay in
    // the text); when fewer than three tokens remain, each one is shown from 0 s
    // for 0.12 s per character.
    void load_captions(const std::string &text);
    // Removes the lines whose time is over, strictly in insertion order.
    void expire();

    const std::deque<caption_line> &lines() const { return lines_; }
    // Tests only: no lines.
    void reset();

private:
    std::deque<caption_line> lines_;
    // No line can end before this point.
    float next_check_deg_ = 360.0f;
};

extern transcript_log Transcripts;
