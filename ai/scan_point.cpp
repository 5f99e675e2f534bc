#include "ai/scan_point.h"

// The scan rows are filled and refreshed by later work; until then every
// operation gives its neutral result and changes nothing.

void TScanPoint::SetFromTrack(TTrack *track, double distance, std::uint32_t flags) {
    // not yet built
}

bool TScanPoint::SetFromEvent(basic_event *event, double distance, unsigned order) {
    // not yet built
    return false;
}

void TScanPoint::ReadEventCommand() {
    // not yet built
}

bool TScanPoint::Refresh() {
    // not yet built
    return false;
}

bool TScanPoint::IsSignalForOrder(unsigned order) const {
    // not yet built
    return false;
}

std::string TScanPoint::Name() const {
    // not yet built
    return {};
}

std::string TScanPoint::Text() const {
    // not yet built
    return {};
}
