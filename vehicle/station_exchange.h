#pragma once

class TDynamicObject;
class TTimetable;

namespace station_exchange {

// Gives every passenger vehicle of the consist from first on random amounts to
// unload and load at the timetable's current station (everyone leaves at the
// last station, nobody at the first, where twice as many board; a request
// stop, "po", takes half) and opens its platform doors (sides 1, 2, or 3 for
// both). A vehicle without a load type becomes a passenger vehicle; one with
// another load type, or whose load or unload rate is 0 (logged), is skipped.
// The seconds the longest exchange takes (halved with platforms on both
// sides); 0 when no vehicle takes part.
double exchange_passengers(TDynamicObject *first, const TTimetable &timetable, int sides);

} // namespace station_exchange
