/*
 * Runs the passenger exchange of one station stop. For each vehicle from the given one on, it
 * draws random numbers of people leaving and boarding, scaled by the kind of stop, hands them to
 * the vehicle and works out how long they take. The caller gets back the longest of these times.
 */
#include "vehicle/station_exchange.h"

#include "ai/timetable.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <cmath>

namespace station_exchange {

namespace {


// A station name of two or more characters decides alone, by its ending. Only a shorter one lets
// the remark decide, and there "po" may stand anywhere.
bool is_request_stop(const TimetableRow &row) {
    const std::string &first = row.Station;
    if (first.size() >= 2) {
        return first.compare(first.size() - 2, 2, "po") == 0;
    }
    return row.Remark.find("po") != std::string::npos;
}

// Cut to whole passengers; held within int range whatever the data says.
int whole_passengers(double amount) {
    // The cap comes before the cast because converting a double outside int range is undefined.
    // Fractions are dropped, so 0.9 gives nobody; negative amounts and NaN give 0.
    return amount > 0.0 ? static_cast<int>(std::min(amount, 1.0e9)) : 0;
}

} // namespace

double exchange_passengers(TDynamicObject *first, const TTimetable &timetable, int sides) {
    const int station = timetable.CurrentStation;
    const double factor = is_request_stop(timetable.RowAt(station)) ? 1.0 : 2.0;
    const double time_factor = sides == 3 ? 0.5 : 1.0;
    const bool last_station = station == timetable.StationTotal;
    const bool first_station = station == 1;
    double longest = 0.0;
    int walked = 0;
    // Follows NextVehicle only, so vehicles ahead of first take no part; the step limit ends the
    // walk on a closed ring.
    for (TDynamicObject *vehicle = first; vehicle != nullptr && walked < max_consist_walk;
         vehicle = vehicle->NextVehicle(), ++walked) {
        if (!vehicle->Physics) {
            continue;
        }
        TVehiclePhysics &physics = *vehicle->Physics;
        if (physics.CargoName.empty()) {
            physics.SetLoad("passengers", 0.0f);
        }
        if (physics.CargoName != "passengers") {
            continue;
        }
        // Both rates are divisors below, so a vehicle lacking either one is left out even if only
        // the other would be used.
        if (physics.LoadSpeed <= 0.0f || physics.UnLoadSpeed <= 0.0f) {
            write_log("Bad vehicle: " + vehicle->Name + " has no passenger exchange rate, skipped at the stop",
                      log_category::general);
            continue;
        }
        const double load = physics.LoadAmount;
        const double max_load = physics.MaxLoad;
        double u = 0.0;
        double l = 0.0;
        // Tested before first_station, so with a single-station timetable everyone leaves and
        // nobody boards.
        if (last_station) {
            u = load;
        } else {
            if (!first_station) {
                // Nobody leaves who is not aboard. With a MaxLoad of 100, up to 20 leave and 30
                // board at an ordinary stop, 10 and 15 at a request stop; the first station boards
                // up to 60.
                u = std::min(load, random_between(0.0, max_load * 0.1 * factor));
            }
            l = random_between(0.0, max_load * 0.15 * factor);
            if (first_station) {
                l *= 2.0;
            }
        }
        const int unload = whole_passengers(u);
        const int board = whole_passengers(l);
        if (unload > 0 || board > 0) {
            vehicle->StartPassengerExchange(unload, board, sides);
            // Boarding and leaving times add up: 20 boarding at 10 per second and 10 leaving at 5
            // per second take 4 s, or 2 s with sides 3.
            const double seconds =
                (board / double{physics.LoadSpeed} + unload / double{physics.UnLoadSpeed}) * time_factor;
            // Vehicles exchange side by side, so the slowest one sets the time, not the sum.
            longest = std::max(longest, seconds);
        }
    }
    return longest;
}

} // namespace station_exchange
