#include "vehicle/dynamic_object.h"

#include "ai/auto_driver.h"
#include "app/transcript_log.h"
#include "foundation/config.h"
#include "foundation/transliteration.h"
#include "foundation/utilities.h"
#include "physics/vehicle_physics.h"
#include "render/renderer.h"

#include <array>
#include <cstdlib>

namespace {

// Added to a limit to put it out of reach while a remote fault lasts, and
// taken off again exactly when the fault is cleared.
constexpr int fault_offset = 100000001;
constexpr double fault_mark = 1.0e8;
constexpr int radio_stop_reason = 10; // "Radiostop"

// Raises a limit out of reach (set) or brings it back (clear), once each way.
template <typename T> void shift_limit(T &limit, bool set) {
    if (set && limit < fault_mark) {
        limit += fault_offset;
    } else if (!set && limit > fault_mark) {
        limit -= fault_offset;
    }
}

// The brake-force parameters go negative instead, and come back the same way.
void lower_brake_force(double &value, bool set) {
    if (set && value > 0.0) {
        value -= fault_offset;
    } else if (!set && value < 0.0) {
        value += fault_offset;
    }
}

} // namespace

TAutoDriver *TDynamicObject::CreateDriver(const std::string &type, bool has_train_name) {
    if (type.empty()) {
        return nullptr;
    }
    bool ai_controlled = true;
    // Scenario names are read lower-cased; the built-in setting keeps its capitals.
    if (Name == Global.human_ctrl_vehicle || Name == to_lower_copy(Global.human_ctrl_vehicle)) {
        if (Physics && Physics->EngineType == engine_kind::Dumb) {
            PlayerWithoutEngine = true;
        } else {
            ai_controlled = false;
        }
    }
    if (type == "1" || type == "2") {
        Driver = std::make_unique<TAutoDriver>(ai_controlled, this, nullptr, true);
        if (!has_train_name) {
            // No timetable: the driver starts at the vehicle's own speed.
            Driver->PrepareConsist();
            double speed_kmh = Physics ? Physics->Velocity * 3.6 : 0.0;
            if (Orientation == 1) {
                speed_kmh = -speed_kmh;
            }
            Driver->HandleCommand("Timetable:", speed_kmh, 0.0, nullptr, 0);
        }
    } else if (type == "p") {
        Driver = std::make_unique<TAutoDriver>(ai_controlled, this, nullptr, false);
    } else {
        return nullptr;
    }
    return Driver.get();
}

void TDynamicObject::TriggerRadioStop() {
    if (!Driver || !Physics || !Physics->RadioStop || !Physics->RadioOn) {
        return;
    }
    Driver->HandleCommand("Emergency_brake", 1.0, 1.0, &Position, radio_stop_reason);
    if (!Driver->AIControlled) {
        Transcripts.add_radio_stop();
    }
}

void TDynamicObject::SetRemoteFaults(int bits) {
    if (!Physics) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    if ((bits & 1) != 0) {
        physics.SetMainSwitch(false, 2, (physics.VehicleTypeBits & train_type::ezt) != 0);
        physics.TripOverloadRelay();
    }
    if ((bits & 2) != 0) {
        physics.AutoRelayOn = false;
    }
    shift_limit(physics.IminLo, (bits & 2) != 0);
    if ((bits & 4) != 0) {
        physics.RemoteFaultFlag = true;
    }
    lower_brake_force(physics.MBF, (bits & 8) != 0);
    lower_brake_force(physics.TBF, (bits & 8) != 0);
    shift_limit(physics.IminHi, (bits & 16) != 0);
    shift_limit(physics.ImaxLo, (bits & 16) != 0);
    physics.RemoteFaults = bits & 0xff;
}

void TDynamicObject::AssignDestination(const std::string &destination, const std::string &second) {
    // The fourth material slot carries the sign only while no skin takes it.
    if (std::abs(SkinCount) >= 4) {
        return;
    }
    Destination = destination;
    std::string where = transliterate_cp1250(destination, false);
    if (where.empty()) {
        where = "nowhere";
    }
    const std::string also = transliterate_cp1250(second, false);
    const std::string type = Physics ? Physics->DefinitionName : std::string();
    const std::array<std::string, 6> candidates{also + "@" + type, also, where + "@" + type, where,
                                                "e:" + type, "nowhere"};
    const std::string texture_path = Global.texture_path;
    Global.texture_path = AssetPath;
    for (const std::string &candidate : candidates) {
        if (candidate.empty() || candidate.front() == '@') {
            continue;
        }
        const std::string file = find_material_file(to_lower_copy(candidate));
        if (!file.empty()) {
            SkinMaterials[3] = GfxRenderer.material_by_name(file, true);
            break;
        }
    }
    Global.texture_path = texture_path;
}
