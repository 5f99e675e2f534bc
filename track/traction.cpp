/*
 * Holds what an overhead wire span does outside drawing: it is read from and written to scenery
 * text, joined to its neighbours, fed by power sources and asked for the voltage under a load.
 * ReadDefinition stores derived values, and the writer looks for text that leads back to those
 * same values. For the network, Connect links ends, AttachPowerSource marks feeding pieces, and
 * PropagateFeed then walks the links, leaving a source and a wire resistance at the ends it
 * reaches. VoltageUnderLoad works only from those stored results, so links and sources have to be
 * in place before feeds are spread.
 */
#include "track/traction.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "track/track.h"
#include "track/traction_power_source.h"

#include <glm/geometric.hpp>

#include <charconv>
#include <cmath>
#include <ostream>

namespace {

constexpr const char *wire_separators = "\n\r\t ;";
// Text resistances are in ohms per kilometre.
constexpr double ohms_per_km = 0.001;

std::string location_of(const cParser &parser) {
    return file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber());
}

bool fetch(cParser &parser) { return parser.FetchTokens(1, true, wire_separators); }

// Leaves the value as it is when no token is left.
template <typename T>
void read_value(cParser &parser, T &value) {
    if (fetch(parser)) {
        parser >> value;
    }
}

// The stored resistance of a resistance number as the text gives it.
float stored_resistance(double value) {
    // A common placeholder in scenery text for an ordinary copper line.
    if (value == 0.01) {
        value = 0.075;
    }
    // The per-kilometre figure becomes ohms per metre and is narrowed to float, so 0.075 is kept
    // as about 0.000075. The writer tests its candidates through this same function, which makes
    // it see the same rounding and the same replacement of 0.01.
    return static_cast<float>(value * ohms_per_km);
}

// The value with the fewest significant digits near the guess that the reader
// turns back into the stored value (restores(value) is true), so a written
// piece reads back equal; the guess itself when none is found nearby.
template <typename Restores>
std::string restoring_text(double guess, Restores restores) {
    char buffer[64];
    // Fewer digits come first so that the text stays short. A stored resistance that came from
    // 0.075 fails with one digit and passes with two. Seventeen digits are enough to identify a
    // double exactly, so the last round tests the guess itself.
    for (int digits = 1; digits <= 17; ++digits) {
        const auto printed = std::to_chars(buffer, buffer + sizeof(buffer), guess, std::chars_format::general, digits);
        double value = 0.0;
        // The test is made on the number parsed back from the digits, not on the guess, because
        // that is what a reader of the text will get.
        if (printed.ec == std::errc{} && std::from_chars(buffer, printed.ptr, value).ec == std::errc{} &&
            restores(value)) {
            return format_shortest(value);
        }
    }
    // The guess comes from reversing a calculation, and rounding can leave it a few representable
    // steps away from a value that restores. This search moves outwards one double at a time in
    // both directions, up to 64 steps, and takes the nearest hit.
    double below = guess;
    double above = guess;
    for (int step = 0; step < 64; ++step) {
        below = std::nextafter(below, -HUGE_VAL);
        above = std::nextafter(above, HUGE_VAL);
        for (const double candidate : {below, above}) {
            if (restores(candidate)) {
                return format_shortest(candidate);
            }
        }
    }
    return format_shortest(guess);
}

} // namespace

TTraction::TTraction(const scene::node_header &header) : basic_node(header) {}

float TTraction::compute_radius() { return farthest_distance(area.centre, EndLocations()); }

bool TTraction::ReadDefinition(cParser &parser, const glm::dvec3 &origin) {
    // Applied after the origin has been added, so the limit holds for the final position and not
    // for the number in the text. The axes are limited one by one, which leaves the others
    // unchanged.
    const auto limited = [this, &parser](glm::dvec3 point) {
        for (int axis = 0; axis < 3; ++axis) {
            if (std::abs(point[axis]) > max_coordinate_m) {
                write_error_log("Bad scenario: coordinate " + format_shortest(point[axis]) + " of overhead wire \"" +
                                    name + "\" is beyond " + format_number(max_coordinate_m, 0) +
                                    " m and is limited to it" + location_of(parser),
                                log_category::general);
                // Keeps the sign, so -30000000 becomes -10000000 and the point stays on its own
                // side.
                point[axis] = std::copysign(max_coordinate_m, point[axis]);
            }
        }
        return point;
    };

    read_value(parser, PowerSourceName);
    read_value(parser, NominalVoltage);
    read_value(parser, MaxCurrent);
    double resistance = 0.0;
    // The conversion stays inside this branch so that a missing token leaves WireResistance at its
    // default. The limit is applied first, while the value is still in ohms per kilometre, and the
    // sign is kept.
    if (fetch(parser)) {
        parser >> resistance;
        if (std::abs(resistance) > max_resistance_ohm_km) {
            write_error_log("Bad scenario: wire resistance " + format_shortest(resistance) + " of overhead wire \"" +
                                name + "\" is beyond " + format_number(max_resistance_ohm_km, 0) +
                                " ohm/km and is limited to it" + location_of(parser),
                            log_category::general);
            resistance = std::copysign(max_resistance_ohm_km, resistance);
        }
        WireResistance = stored_resistance(resistance);
    }
    if (fetch(parser)) {
        std::string material;
        parser >> material;
        WireMaterial = material == "none" ? 0 : material == "al" ? 2 : 1;
    }
    read_value(parser, WireThickness);
    read_value(parser, WireFlags);
    ContactPoint1 = limited(parse_xyz(parser) + origin);
    ContactPoint2 = limited(parse_xyz(parser) + origin);
    CarrierPoint1 = limited(parse_xyz(parser) + origin);
    CarrierPoint2 = limited(parse_xyz(parser) + origin);

    double minimum_height = 0.0;
    read_value(parser, minimum_height);
    // The sag is the mean height of the carrier over the contact wire at the two supports, less
    // the minimum height. With 1.4 m and 1.6 m at the supports and a minimum of 0.9 m, it is 1.5 -
    // 0.9 = 0.6 m. A missing minimum counts as 0 and gives the whole mean height as sag.
    CarrierSag = ((CarrierPoint1.y - ContactPoint1.y) + (CarrierPoint2.y - ContactPoint2.y)) / 2.0 - minimum_height;

    double spacing = 0.0;
    read_value(parser, spacing);
    DropperCount = 0;
    if (spacing != 0.0) {
        double count = glm::length(ContactPoint2 - ContactPoint1) / spacing;
        // Written as a negated comparison so that a quotient that is no number also ends up at the
        // limit, before the conversion to int below.
        if (!(std::abs(count) <= max_dropper_count)) {
            write_error_log("Bad scenario: dropper spacing " + format_shortest(spacing) + " of overhead wire \"" +
                                name + "\" is limited to " + std::to_string(max_dropper_count) + " droppers" +
                                location_of(parser),
                            log_category::general);
            count = std::copysign(static_cast<double>(max_dropper_count), count);
        }
        // Rounds towards zero: 50 m at a spacing of 8 m gives 6.25 and so 6 intervals. A negative
        // spacing gives a negative count, which the writer can restore and for which BuildGeometry
        // draws no droppers.
        DropperCount = static_cast<int>(std::trunc(count));
    }
    read_value(parser, WireCount);
    read_value(parser, WireStagger);
    bool complete = false;
    if (fetch(parser)) {
        std::string word;
        parser >> word;
        // The body may already end at this word. The piece is then complete but not visible, since
        // the word is not "vis".
        visible = word == "vis";
        complete = word == "endtraction";
    }
    // "parallel" counts only directly after the visibility word. Later tokens are skipped up to
    // "endtraction".
    for (bool first = true; !complete && fetch(parser); first = false) {
        std::string token;
        parser >> token;
        if (token == "endtraction") {
            complete = true;
        } else if (first && token == "parallel") {
            read_value(parser, ParallelName);
        }
    }
    if (!complete) {
        write_error_log("Bad scenario: overhead wire \"" + name + "\" ends before \"endtraction\"" +
                        location_of(parser));
    }
    // Comes after the points have been shifted and limited, so that the span and the centre match
    // what is stored.
    UpdateSpan();
    area.centre = (ContactPoint1 + ContactPoint2) * 0.5;
    return complete;
}

// Fields go out in the order in which ReadDefinition takes them. The points already include the
// origin, so they read back unchanged only with a zero origin. Resistance, minimum height and
// dropper spacing are not stored as such and are worked out backwards here.
void TTraction::write_definition_body(std::ostream &out) const {
    out << "traction " << scenery_name(PowerSourceName) << ' ' << format_shortest(NominalVoltage) << ' '
        << format_shortest(MaxCurrent) << ' ';
    const float resistance = WireResistance;
    out << restoring_text(static_cast<double>(resistance) / ohms_per_km,
                          [resistance](double value) { return stored_resistance(value) == resistance; })
        << ' ';
    out << (WireMaterial == 0 ? "none" : WireMaterial == 2 ? "al" : "cu") << ' ' << format_shortest(WireThickness)
        << ' ' << WireFlags << ' ';
    for (const glm::dvec3 &point : {ContactPoint1, ContactPoint2, CarrierPoint1, CarrierPoint2}) {
        out << format_shortest(point.x) << ' ' << format_shortest(point.y) << ' ' << format_shortest(point.z) << ' ';
    }
    // The same expression as in ReadDefinition, so that both sides round alike. The minimum height
    // is then this mean less the sag: 1.5 - 0.6 gives 0.9.
    const double mean_height = ((CarrierPoint1.y - ContactPoint1.y) + (CarrierPoint2.y - ContactPoint2.y)) / 2.0;
    const double sag = CarrierSag;
    out << restoring_text(mean_height - sag, [mean_height, sag](double value) { return mean_height - value == sag; })
        << ' ';

    // The spacing as a whole number where that reads back to the same count;
    // otherwise one that does, half an interval off so rounding cannot tip it
    // (at the limit, one that gives the limit exactly).
    const double distance = glm::length(ContactPoint2 - ContactPoint1);
    const int count = DropperCount;
    std::string spacing = "0";
    // Without droppers or without length there is no spacing to work out, and "0" reads back as a
    // count of 0.
    if (count != 0 && distance != 0.0) {
        const auto restores = [distance, count](double value) {
            const double intervals = distance / value;
            return std::abs(intervals) <= max_dropper_count && std::trunc(intervals) == count;
        };
        // For 50 m and 6 intervals the whole spacing is 8, and 50 / 8 = 6.25 gives 6 again. For 10
        // m and 7 intervals it is 1, which would give 10, so the other branch is taken.
        const double whole = std::trunc(distance / count);
        if (whole != 0.0 && restores(whole)) {
            spacing = std::to_string(static_cast<int>(whole));
        } else {
            // For 10 m and 7 intervals this aims at 7.5 intervals, a spacing of 1.333, and the
            // shortest text that still gives 7 is 1.3. At the limit, half an interval more would
            // exceed what the reader accepts, so the exact count is used.
            const double intervals = std::abs(count) < max_dropper_count ? count + std::copysign(0.5, count) : count;
            spacing = restoring_text(distance / intervals, restores);
        }
    }
    out << spacing << ' ' << WireCount << ' ' << format_shortest(WireStagger) << ' ' << (visible ? "vis " : "unvis ");
    if (!ParallelName.empty()) {
        out << "parallel " << scenery_token(ParallelName) << ' ';
    }
    out << "endtraction\n";
}

// Needed again after a contact point changes, because PropagateFeed takes the wire length from
// Span.
void TTraction::UpdateSpan() { Span = ContactPoint2 - ContactPoint1; }

std::vector<glm::dvec3> TTraction::EndLocations() const { return {ContactPoint1, ContactPoint2}; }

int TTraction::MatchFreeEnd(const glm::dvec3 &point) const {
    const auto near = [&point](const glm::dvec3 &end) {
        return std::abs(point.x - end.x) < 0.025 && std::abs(point.y - end.y) < 0.025 &&
               std::abs(point.z - end.z) < 0.025;
    };
    // An end that already has a neighbour is passed over, so a point shared with a joined end does
    // not match. End 0 is tried first and wins when both ends lie within the tolerance.
    if (Neighbours[0] == nullptr && near(ContactPoint1)) {
        return 0;
    }
    if (Neighbours[1] == nullptr && near(ContactPoint2)) {
        return 1;
    }
    return -1;
}

double TTraction::VoltageUnderLoad(double voltage, double current) {
    if (SectionSource == nullptr && DirectSource == nullptr) {
        return NominalVoltage;
    }
    // The load is treated as a resistance: 3000 V at 500 A makes 6 ohms. A load that draws nothing
    // counts as 10000 ohms, so it still gets a voltage and is registered with its source. The
    // results below are this resistance times the current supplied.
    double R = current != 0.0 ? voltage / current : 10000.0;
    // A current too small to divide by counts as none.
    if (!std::isfinite(R)) {
        R = 10000.0;
    }
    if (DirectSource != nullptr) {
        return R != 0.0 ? R * DirectSource->CurrentFor(R) : 0.0;
    }
    const double r0 = FeedResistance[0];
    const double r1 = FeedResistance[1];
    TTractionPowerSource *S0 = FeedSources[0];
    TTractionPowerSource *S1 = FeedSources[1];
    // Both resistances must be above zero because each is divided by the other. With R = 6, r0 = 1
    // and r1 = 2, the sources see 10 and 20 ohms. At an ideal 3000 V they give 300 A and 150 A,
    // which is 2700 V at the load.
    if (S0 != nullptr && S1 != nullptr && r0 > 0.0 && r1 > 0.0) {
        // Each source sees the load through its own wire in parallel with the other's.
        return R * (S0->CurrentFor(r0 * R / r1 + r0 + R) + S1->CurrentFor(r1 * R / r0 + r1 + R));
    }
    // Feeding from one side puts wire and load in series. Zero is accepted here, while the initial
    // -1 is refused. A piece with two sources also lands here when one of its resistances is not
    // above zero, and end 0 is preferred.
    if (S0 != nullptr && r0 >= 0.0) {
        return R * S0->CurrentFor(r0 + R);
    }
    if (S1 != nullptr && r1 >= 0.0) {
        return R * S1->CurrentFor(r1 + R);
    }
    return 0.0;
}

glm::vec3 TTraction::DisplayColour() const {
    if (DebugModeFlag) {
        glm::vec3 colour(0.0f);
        // States 1 and 2 are the single feed bits and 3 is both together, so a span fed from both
        // sides has a colour of its own. An unfed span stays black.
        switch (FeedState) {
        case 1: colour = glm::vec3(0.0f, 174.0f / 255.0f, 239.0f / 255.0f); break;
        case 2: colour = glm::vec3(240.0f / 255.0f, 228.0f / 255.0f, 0.0f); break;
        case 3: colour = glm::vec3(0.0f, 239.0f / 255.0f, 118.0f / 255.0f); break;
        case 4: {
            // PropagateFeed also sets state 4 on a piece that passes on a borrowed feed. Without a
            // source of its own, such a piece is drawn reddish instead of light grey.
            const float c = (DirectSource != nullptr ? 239.0f : 128.0f) / 255.0f;
            colour = glm::vec3(239.0f / 255.0f, c, c);
            break;
        }
        default: break;
        }
        return Parallel != nullptr ? colour * 0.6f : colour;
    }
    const bool aged = (WireFlags & 1u) != 0;
    glm::vec3 colour(0.0f);
    if (WireMaterial == 1) {
        colour = aged ? glm::vec3(0.0f, 0.32549f, 0.2882353f) : glm::vec3(0.35098f, 0.22549f, 0.1f);
    } else if (WireMaterial == 2) {
        colour = glm::vec3(aged ? 0.1f : 0.25f);
    }
    return colour * 0.2f * Global.scene_light_colour * 0.35f;
}

void TTraction::Connect(int own_end, TTraction *other, int other_end) {
    // The link is stored on both pieces together with the end that is touched, because
    // neighbouring spans may run in opposite directions. A walk needs that end to know which way
    // to leave the next piece.
    Neighbours[own_end] = other;
    NeighbourEnds[own_end] = other_end;
    other->Neighbours[other_end] = this;
    other->NeighbourEnds[other_end] = own_end;
    for (TTraction *piece : {this, other}) {
        if (piece->Neighbours[0] != nullptr && piece->Neighbours[1] != nullptr) {
            // Flags computed while an end was still free no longer hold, so IsRunEnd has to work
            // them out again.
            piece->EndFlags = 0;
        }
    }
}

void TTraction::AttachPowerSource(TTractionPowerSource *source) {
    if (source->Section) {
        SectionSource = source;
        return;
    }
    DirectSource = source;
    // Filling both ends makes a walk coming from another piece stop here. The zero resistances are
    // what PropagateFeed looks for when it starts from the middle of a feeding piece.
    FeedSources = {source, source};
    FeedResistance = {0.0f, 0.0f};
}

bool TTraction::IsRunEnd() {
    // A nonzero result is kept, so asking before the neighbours are joined stores an early answer.
    // Zero also stands for a piece with no free end nearby, which is simply computed again.
    if (EndFlags == 0) {
        for (int end = 0; end < 2; ++end) {
            // Flipping the touched end with ^ 1 gives the neighbour's far end, which shows whether
            // the run stops one piece further on.
            const TTraction *neighbour = Neighbours[end];
            if (neighbour == nullptr) {
                EndFlags |= 1;
            } else if (neighbour->Neighbours[NeighbourEnds[end] ^ 1] == nullptr) {
                EndFlags |= 2;
            }
        }
    }
    return (EndFlags & 1) != 0;
}

void TTraction::PropagateFeed(int end, double resistance, TTractionPowerSource *source) {
    const double own_resistance = glm::length(Span) * WireResistance;
    if (end == -1) {
        // From the middle of a feeding piece through each end it feeds directly.
        resistance = own_resistance / 2.0;
        // Only ends with exactly zero resistance, as AttachPowerSource leaves them, are spread
        // from. End 0 is handled by a nested call, and end 1 by going on below with the same half
        // resistance.
        if (FeedResistance[0] == 0.0f) {
            PropagateFeed(0, resistance, nullptr);
        }
        if (FeedResistance[1] != 0.0f) {
            return;
        }
        end = 1;
        source = nullptr;
    }
    if (source == nullptr) {
        source = FeedSources[end ^ 1];
    } else {
        // A borrowed feed enters at the other end: this piece is fed there
        // too, and its own span lies between that end and the neighbour.
        FeedSources[end ^ 1] = source;
        FeedResistance[end ^ 1] = static_cast<float>(resistance);
        // With a given resistance of 0.01 and 0.0045 for this span, the fed end stores 0.01 and
        // the neighbour starts at 0.0145.
        resistance += own_resistance;
    }
    FeedState = 4;
    // Nothing to spread; a walk with no source could also circle a ring for ever.
    if (source == nullptr) {
        return;
    }
    TTraction *piece = Neighbours[end];
    int touching = NeighbourEnds[end];
    // Filling the touched end on each step is what ends the walk in a ring: back at the starting
    // piece, it meets an end that has a source.
    while (piece != nullptr && piece->FeedSources[touching] == nullptr) {
        if (piece->FeedState != 4) {
            if (piece->DirectSource != nullptr) {
                piece->FeedState = 4;
            } else {
                // The bits add up over separate walks, so a piece reached from both sides ends
                // with 3.
                piece->FeedState |= touching == 0 ? 1 : 2;
            }
        }
        piece->FeedSources[touching] = source;
        piece->FeedResistance[touching] = static_cast<float>(resistance);
        // Added after storing, so a piece's value covers the wire up to its near end only. From a
        // feeding piece through spans of 0.0045 ohms, the stored values are 0.00225, 0.00675 and
        // 0.01125.
        resistance += glm::length(piece->Span) * piece->WireResistance;
        const int far_end = touching ^ 1;
        TTraction *next = piece->Neighbours[far_end];
        // Taken from the current piece before moving on, since it tells at which end the next one
        // is entered.
        touching = piece->NeighbourEnds[far_end];
        piece = next;
    }
}
