/*
 * Builds a vehicle record in its starting state and defines the induction debug labels and the
 * load result code declared in the header. Field initialisers run first; the constructor then sets
 * what depends on them or on its arguments.
 */
#include "physics/vehicle_physics.h"

#include <cmath>
#include <utility>

#include "foundation/log.h"

const std::array<const char *, 21> induction_constant_labels = {
    "dfic: ", "dfmax:", "p:    ", "scfu: ", "cim:  ", "icif: ", "Uzmax:", "Uzh:  ", "DU:   ", "I0:   ", "fcfu: ",
    "F0:   ", "a1:   ", "Pmax: ", "Fh:   ", "Ph:   ", "Vh0:  ", "Vh1:  ", "Imax: ", "abed: ", "eped: ",
};

const std::array<const char *, 21> induction_state_labels = {
    "Fkrt:", "Fmax:", "ks:  ", "df:  ", "fp:  ", "Us:  ", "pole:", "Ic:  ", "If:  ", "M:   ", "Fr:  ",
    "Ipoj:", "Pm:  ", "Pe:  ", "eta: ", "fkr: ", "Uzsm:", "Pmax:", "Fzad:", "Imax:", "Fful:",
};

int definition_conversion_error = 0;

void reset_definition_conversion_error() { definition_conversion_error = 0; }

TVehiclePhysics::TVehiclePhysics(double initial_speed_kmh, std::string type_name, std::string vehicle_name,
                                 int cab)
    : DefinitionName(std::move(type_name)), Name(std::move(vehicle_name)), OccupiedCab(cab) {
    InductionConstants[induction_constant::edep] = 1.5;
    for (int position = -1; position <= 10; ++position) {
        BrakePositionTable[position] = BrakePositionRow{};
    }
    // Completes the rows for positions -2 to 10. BrakeStep starts at -2, so this is the row of its
    // initial position.
    BrakePositionTable[-2] = BrakePositionRow{-1.0, -1.0, 0.0, 1};

    write_log("------------------------------------------------------", log_category::general);
    // Uses the members, because the string parameters have already been moved from.
    write_log("init default physic values for " + Name + ", [" + DefinitionName + "]", log_category::general);

    RunningTrack.Width = Tw;
    RunningTrack.Category = Category;
    RunningTrack.Friction = 0.15;
    RunningTrack.Quality = 20.0;
    RunningTrack.SpeedLimit = 100.0;
    RunningShape.Len = 1.0;
    AwareMinSpeed = 0.1 * Vmax;

    // An initial -36 km/h gives Velocity -10 m/s and SpeedKmh 36, so only Velocity keeps the
    // direction.
    Velocity = initial_speed_kmh / 3.6;
    SpeedKmh = std::abs(initial_speed_kmh);
}
