/*
 * Turns a vehicle's definition into a working object: physics first, then brakes and extra
 * parameters, driver, appearance, and finally its place on the track. LoadDefinition runs the
 * sequence, and later stages rely on earlier ones: the driver reads the physics, and the model
 * bindings need the loaded models. ApplyMoreParameters interprets a dot-separated text, whose
 * pieces the helpers apply to the same TVehiclePhysics. A definition that fails to load or
 * validate ends the sequence with length 0, before driver or track are touched.
 */
#include "vehicle/dynamic_object.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "physics/brakes/brake.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"
#include "physics/vehicle_physics.h"
#include "track/track.h"
#include "vehicle/vehicle_registry.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// LampSwitches in their order, with the lamp bit each sets in FittedLamps of
// its end (0: not a lamp) and the end (digit 1: 0, digit 2: 1).
struct lamp_switch_entry {
    const char *name;
    int bit;
    int end;
};
constexpr std::array<lamp_switch_entry, lamp_switch::count> lamp_switches{{
    {"endsignal13", lamp::red_left, 0},       {"endsignal12", lamp::red_right, 0},
    {"endsignal23", lamp::red_left, 1},       {"endsignal22", lamp::red_right, 1},
    {"endsignals1", lamp::red_both, 0},       {"endsignals2", lamp::red_both, 1},
    {"endtab1", lamp::end_plate, 0},          {"endtab2", lamp::end_plate, 1},
    {"headlamp13", lamp::upper_headlamp, 0},  {"headlamp11", lamp::left_headlamp, 0},
    {"headlamp12", lamp::right_headlamp, 0},  {"headlamp23", lamp::upper_headlamp, 1},
    {"headlamp21", lamp::left_headlamp, 1},   {"headlamp22", lamp::right_headlamp, 1},
    {"mechanik1", 0, 0},                      {"mechanik2", 0, 1},
    {"shutters1", 0, 0},                      {"shutters2", 0, 1},
}};
// Entries 14 and 15 are looked up in InteriorModel, the others in Model, so this index must follow
// any reordering of the table.
constexpr int first_driver_figure = 14;
// Entries 16 and 17 are bound only if the physics has WaterShutters and WaterAuxShutters
// respectively.
constexpr int first_shutters = 16;

// One of the two state submodels is enough for a lamp to count as fitted.
bool has_switch_submodels(TModel3d *model, const std::string &name) {
    return model != nullptr &&
           (model->FindSubModel(name + "_on") != nullptr || model->FindSubModel(name + "_off") != nullptr);
}

// Gives null for a null model or an unknown name, so a caller can go on to try a second name.
TSubModel *animated_submodel(TModel3d *model, const std::string &name) {
    TSubModel *found = model != nullptr ? model->FindSubModel(name) : nullptr;
    if (found != nullptr) {
        found->flags |= submodel_flag::animated;
    }
    return found;
}

// The run of decimal digits from position i on (0 for none); i ends after it.
int read_digits(const std::string &text, std::size_t &i) {
    int value = 0;
    // The cap is applied at each digit, so the product never exceeds 10000009 and cannot overflow;
    // surplus digits are still consumed.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
        // Beyond a million the value is as good as any: a percentage or a size.
        value = std::min(value * 10 + (text[i] - '0'), 1000000);
        ++i;
    }
    return value;
}

void vent_and_cut_out(TVehiclePhysics &physics) {
    if (physics.Brake) {
        physics.Brake->VentAllReservoirs();
        // "<>" sets this same bit without venting anything.
        physics.Brake->StateBits |= 0x80;
    }
}

void vent_with_reservoirs(TVehiclePhysics &physics) {
    if (!physics.Brake) {
        return;
    }
    physics.Brake->VentAllReservoirs();
    for (const auto &reservoir : {physics.Brake->AuxReservoir, physics.Brake->ValveChamber}) {
        if (reservoir) {
            reservoir->SetPressure(0.0);
        }
    }
}

// Letters are searched anywhere in the piece and do not exclude each other; they take effect in
// the order of the tests below, not of the text. "B10", for instance, matches both "1" and "0".
// The tests expect capitals, which ApplyMoreParameters provides.
void apply_brake_piece(TVehiclePhysics &physics, const std::string &piece) {
    write_log("Wpis hamulca: " + piece, log_category::general);
    const auto has = [&piece](const char *letters) { return piece.find(letters) != std::string::npos; };
    if (has("G")) {
        physics.SetBrakeDelay(1);
    }
    if (has("P")) {
        physics.SetBrakeDelay(2);
    }
    if (has("R")) {
        physics.SetBrakeDelay(4);
    }
    if (has("M")) {
        physics.SetBrakeDelay(4);
        physics.SetBrakeDelay(12);
    }
    if (has("<>") && physics.Brake) {
        physics.Brake->StateBits |= 0x80;
    }
    if (has("0")) {
        vent_and_cut_out(physics);
    }
    if (has("E")) {
        vent_with_reservoirs(physics);
    }
    if (has("Q")) {
        vent_with_reservoirs(physics);
        // Pressures are held both in the pipe objects and as plain values in the physics, so both
        // are zeroed to agree.
        for (const auto &pipe : {physics.BrakePipe, physics.FeedPipe}) {
            if (pipe) {
                pipe->SetPressure(0.0);
            }
        }
        physics.PipePressure = 0.0;
        physics.FeedPipePressure = 0.0;
        physics.MainReservoirAir = 0.0;
        physics.PantPressure = 0.0;
        physics.PantVolume = 0.1;
    }
    // The draw is made only if "1" is present; a uniform draw cuts the brake out about once in
    // ten.
    if (has("1") && random_between(0.0, 10.0) < 1.0) {
        vent_and_cut_out(physics);
    }
    if (has("X")) {
        if (random_between(0.0, 100.0) < 20.0) {
            vent_and_cut_out(physics);
        }
        // The product test skips vehicles where either value is zero. From BCMlo 4 and BCMHi 8, r
        // below 20 gives 6 and 6, below 70 gives 2 and 6, below 80 gives 4 and 4, and the rest 8
        // and 8. This draw is independent of the cut-out above.
        if (physics.BCMlo * physics.BCMHi > 0.01) {
            const double r = random_between(0.0, 100.0);
            if (r < 20.0) {
                physics.BCMlo = physics.BCMHi = 0.5 * (physics.BCMlo + physics.BCMHi);
            } else if (r < 70.0) {
                physics.BCMlo *= 0.5;
                physics.BCMHi *= 0.75;
            } else if (r < 80.0) {
                physics.BCMHi = physics.BCMlo;
            } else {
                physics.BCMlo = physics.BCMHi;
            }
        }
    }
    if (has("T")) {
        physics.DecreaseBrakeLoadStage();
        physics.DecreaseBrakeLoadStage();
    }
    // The steps are relative to the present stage: T asks for two down, F for two up, and H for
    // two up and then one down.
    if (has("H")) {
        physics.IncreaseBrakeLoadStage();
        physics.IncreaseBrakeLoadStage();
        physics.DecreaseBrakeLoadStage();
    }
    if (has("F")) {
        physics.IncreaseBrakeLoadStage();
        physics.IncreaseBrakeLoadStage();
    }
}

// Reads letter and number pairs after the leading W. "WF10R20P50" gives fixed 10, range 20 and
// probability 50: in about half the cases 10 to 30 is added to WheelFlatDepth. Unknown characters
// are skipped one by one, and without P the addition is always made.
void apply_wheel_flat_piece(TVehiclePhysics &physics, const std::string &piece) {
    int fixed = 0;
    int range = 0;
    int probability = 100;
    for (std::size_t i = 1; i < piece.size();) {
        const char letter = piece[i++];
        switch (letter) {
        case 'F':
            fixed = read_digits(piece, i);
            break;
        case 'R':
            range = read_digits(piece, i);
            break;
        case 'P':
            probability = read_digits(piece, i);
            break;
        case 'H':
            // H is decided at once by its own draw and does not depend on P; H0 always gives
            // false.
            physics.TruckHunting = read_digits(piece, i) > random_between(0.0, 100.0);
            break;
        default:
            break;
        }
    }
    if (probability >= random_between(0.0, 100.0)) {
        // Adds to the depth already there, so several W pieces accumulate.
        physics.WheelFlatDepth += fixed + random_between(0.0, range);
    }
}

// Sideways offset of a road vehicle from the road's centre line, metres.
double road_offset(const TTrack &road, double vehicle_width, double velocity_kmh) {
    const double width = road.TrackWidth;
    if (width < 3.5) {
        return 0.0;
    }
    // A standing vehicle is put 5 cm inside the edge of the usable width: usable width 7 and
    // vehicle width 2.5 give 0.05 - 2.25 = -2.2, so its outer side is at -3.45.
    if (velocity_kmh == 0.0) {
        return 0.05 - (road.UsableWidth() - vehicle_width) / 2.0;
    }
    // Room left in one half of the road. Width 8 with a 2.4 m vehicle leaves 1.6, so the inner
    // side keeps 0.75 m from the centre line. Width 7 with 2.5 m leaves 1.0, giving the middle of
    // the half, -1.75. On anything tighter the inner side stays 7.5 cm from the centre line.
    const double h = width / 2.0 - vehicle_width;
    if (h > 1.5) {
        return -0.5 * vehicle_width - 0.75;
    }
    if (h > 0.1) {
        return -0.25 * width;
    }
    return -0.5 * vehicle_width - 0.075;
}

} // namespace

// The first letter of a piece chooses its handler, and pieces with any other first letter are
// ignored. "bp.wf10.ta" sets a brake delay, adds a wheel flat and sets the temperatures, in that
// order; case does not matter because each piece is upper-cased.
void TDynamicObject::ApplyMoreParameters(const std::string &more_parameters) {
    if (!Physics) {
        return;
    }
    for (std::string piece : split_text(more_parameters + ".", '.')) {
        if (piece.empty()) {
            continue;
        }
        piece = to_upper_copy(piece);
        switch (piece.front()) {
        case 'B':
            apply_brake_piece(*Physics, piece);
            break;
        case 'W':
            // The shortest useful piece is W, a letter and one digit.
            if (piece.size() >= 3) {
                apply_wheel_flat_piece(*Physics, piece);
            }
            break;
        case 'T':
            if (piece.size() >= 2 && piece.find('A', 1) != std::string::npos) {
                Physics->SetAllTemperatures(Global.air_temperature_c);
            }
            break;
        default:
            break;
        }
    }
}

// Returns the vehicle's length, or 0.0 if the definition cannot be loaded or its parameters do not
// match; Physics then exists, but there is no driver, model binding or track entry. A vehicle
// placed off the network still returns its length and is only marked for removal.
double TDynamicObject::LoadDefinition(const std::string &name, const std::string &directory, const std::string &skin,
                                      const std::string &type, TTrack *track, double distance,
                                      std::string driver_type, double velocity_kmh, const std::string &train_name,
                                      float load_amount, const std::string &load_type, bool reversed,
                                      const std::string &more_parameters) {
    Orientation = reversed ? 0 : 1;
    AssetPath = "dynamic/" + directory + "/";
    Name = name;

    if (driver_type == "headdriver") {
        driver_type = "1";
    } else if (driver_type == "reardriver") {
        driver_type = "2";
    } else if (driver_type == "passenger") {
        driver_type = "p";
    } else if (driver_type == "nobody") {
        driver_type.clear();
    }
    // The cab is 1 for the front driver, -1 for the rear one and 0 for a passenger or nobody.
    const int cab = driver_type == "1" ? 1 : driver_type == "2" ? -1 : 0;

    Physics = std::make_unique<TVehiclePhysics>(reversed ? -velocity_kmh : velocity_kmh, type, name, cab);
    TVehiclePhysics &physics = *Physics;
    // Points into the object owned by Physics, so it must be set again whenever Physics is
    // replaced.
    LightStates = &physics.LightBitsFront;
    const std::string file = directory + "/" + type + ".fiz";
    if (!physics.LoadDefinitionFile(AssetPath)) {
        if (definition_conversion_error == 666) {
            write_error_log("Bad vehicle: failed do locate definition file \"" + file + "\"", log_category::general);
        } else {
            write_error_log("Bad vehicle: failed to load definition from file \"" + file + "\" (error " +
                                std::to_string(definition_conversion_error) + ")",
                            log_category::general);
        }
        return 0.0;
    }
    physics.SetLoad(load_type, load_amount);
    if (!physics.ValidateParameters(velocity_kmh != 0.0)) {
        write_error_log("Parameters mismatch: dynamic object " + name + " from \"" + directory + "/" + type + "\"",
                        log_category::general);
        return 0.0;
    }

    physics.LocalBrakeLevel = 0.0;
    if (physics.TrainHandle) {
        // Position value 3 is asked for only when the vehicle is moving with a driver in a cab,
        // otherwise 4. A non-finite answer leaves the handle as it was.
        const double value = physics.TrainHandle->PositionValue(velocity_kmh != 0.0 && cab != 0 ? 3 : 4);
        if (std::isfinite(value)) {
            physics.SetTrainBrakePosition(std::floor(value));
        }
    }
    ApplyMoreParameters(more_parameters);

    if (track != nullptr && (physics.Category & 2) != 0) {
        // DerailTilt doubles as the sideways offset of a road vehicle: MoveAlongTrack shifts
        // Position by it along Side.
        physics.DerailTilt = road_offset(*track, physics.W, velocity_kmh);
        WarningHorn = 0;
        // With no track before this one a negative distance has nowhere to lead, so -12 becomes
        // 12. This has to precede the clatter and axle placement, which use distance.
        if (distance < 0.0 && track->Prev == nullptr) {
            distance = -distance;
        }
    }

    // CreateDriver reads Name, Orientation and Physics, so all three must be set by now. An empty
    // type creates no driver.
    CreateDriver(driver_type, !train_name.empty());

    std::string skin_name = skin;
    strip_file_extension(skin_name);
    LoadAppearanceFile(type, skin_name);

    if (Model != nullptr) {
        const auto bind = [this](std::array<TCabButton, 2> &buttons, const char *stem) {
            for (int i = 0; i < 2; ++i) {
                buttons[i].BindSubmodels(stem + std::to_string(i + 1), Model, false);
            }
        };
        bind(CouplerSwitch, "coupler");
        bind(ControlCableSwitch, "cctrl");
        bind(GangwaySwitch, "cpass");
        for (int i = 0; i < 2; ++i) {
            const std::string digit = std::to_string(i + 1);
            BrakeHose[i].BindSubmodels("cpneumatic" + digit, Model);
            BrakeHoseAlt[i].BindSubmodels("cpneumatic" + digit + "r", Model);
            SupplyHose[i].BindSubmodels("pneumatic" + digit, Model);
            SupplyHoseAlt[i].BindSubmodels("pneumatic" + digit + "r", Model);
        }
    }
    for (int i = 0; i < lamp_switch::count; ++i) {
        const lamp_switch_entry &entry = lamp_switches[i];
        TModel3d *model = i >= first_driver_figure && i < first_shutters ? InteriorModel : Model;
        if (i == first_shutters && !physics.WaterShutters) {
            continue;
        }
        if (i == first_shutters + 1 && !physics.WaterAuxShutters) {
            continue;
        }
        if (model == nullptr) {
            continue;
        }
        LampSwitches[i].BindSubmodels(entry.name, model, false);
        // Bits are or-ed in, so the lamps found at one end add up in that end's FittedLamps.
        // Driver figures and shutters have bit 0 and leave it unchanged.
        if (entry.bit != 0 && has_switch_submodels(model, entry.name)) {
            FittedLamps[entry.end] |= entry.bit;
        }
    }
    ResetRenderStates();

    if (InteriorModel != nullptr) {
        // Cabs come before corridors and compartments, and missing ones are skipped, so an index
        // into Sections is not a cab number.
        for (const char *cab_name : {"cab1", "cab2", "cab0"}) {
            if (TSubModel *cab_submodel = InteriorModel->FindSubModel(cab_name)) {
                Sections.push_back(TSection{cab_submodel, nullptr, 0.0f});
            }
        }
        for (const char *prefix : {"corridor", "korytarz", "compartment", "przedzial"}) {
            CollectSections(InteriorModel, prefix);
        }
    }
    if (Model != nullptr) {
        CollectSections(Model, "external_load");
    }
    // Needs the complete Sections list, including the external loads just collected.
    BuildSectionLoads();
    DistributeSectionLoads();
    if (Model != nullptr) {
        for (int i = 0; i < 2; ++i) {
            BufferLeft[i] = animated_submodel(Model, "buffer_left0" + std::to_string(i + 1));
            BufferRight[i] = animated_submodel(Model, "buffer_right0" + std::to_string(i + 1));
        }
    }

    const double length = physics.L;
    for (wheel_clatter_entry &entry : WheelClatter) {
        // With distance 100, length 20 and Offset -4 the next joint is at 116, or at 104 when
        // reversed.
        entry.NextJoint = reversed ? distance - entry.Offset : entry.Offset + length + distance;
    }

    if (track != nullptr) {
        track->AddVehicle(this);
        // A vehicle shorter than its axle margins keeps them 0.2 m apart.
        AxleSpacing = static_cast<float>(std::clamp(std::max(physics.Ad, physics.Bd), 0.2, std::max(length - 0.2, 0.2)));
        // Distance marks one end of the vehicle, so the centre lies half a length back. With
        // distance 100, length 20 and spacing 14 the axles move to 97 and 83. Reversed, the moves
        // are -83 and -97, since they are measured in the vehicle's own direction.
        const double half = AxleSpacing / 2.0;
        const double centre = distance - length / 2.0;
        const int s = Orientation == 1 ? 1 : -1;
        Axles[0].Init(track, this, s);
        Axles[0].Move(half + s * centre, false);
        Axles[1].Init(track, this, s);
        Axles[1].Move(s * centre - half, false);
        // MoveAlongTrack returns before computing the pose for a distance of zero, so a tiny step
        // is used to obtain Position, the axes and the ends.
        MoveAlongTrack(0.0001);
        // The moves may have carried axle 0 onto another track than the one given, and
        // registration follows that axle.
        RegisterOnTrack();
        physics.Location = Vector3D(-Position.x, Position.z, Position.y);
        // Placed off the network: the table takes its consist out at the next frame.
        if (!OnTrack) {
            vehicles_to_drop = true;
        }
    }

    if (Model != nullptr) {
        // Each bogie has a second accepted name, tried only when the first is absent. UpdateBogies
        // does nothing unless both are found.
        Bogies[0] = animated_submodel(Model, "bogie1");
        if (Bogies[0] == nullptr) {
            Bogies[0] = animated_submodel(Model, "boogie01");
        }
        Bogies[1] = animated_submodel(Model, "bogie2");
        if (Bogies[1] == nullptr) {
            Bogies[1] = animated_submodel(Model, "boogie02");
        }
    }
    physics.UpdateMassAndResistance();
    LoadOffset = glm::dvec3(0.0, 0.0, physics.Floor);
    return length;
}
