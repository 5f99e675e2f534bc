/*
 * Manages what a vehicle carries in its interior sections: which sections exist, how lit they are,
 * how full they look, and how passengers get on and off. CollectSections fills Sections, and
 * BuildSectionLoads then pairs them with the load model, so it has to run after it.
 * StartPassengerExchange queues amounts, and UpdateLoadExchange, called with the elapsed time,
 * moves them through the physics load in batches. DistributeSectionLoads turns the resulting load
 * into shown children, which the drawing code reads together with the light levels.
 */
#include "vehicle/dynamic_object.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "model/model3d.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace {

// Exchanges faster than this are over: amounts are floats of passengers.
constexpr float exchange_epsilon = 0.01f;
// Above it the vehicle counts as moving: the exchange is given up.
constexpr double exchange_speed_kmh = 2.0;
// Door-closing control modes that let the passengers close the doors.
constexpr int close_by_passengers = 0;
constexpr int close_mixed = 4;

// Only the text is folded to lower case, so the prefix must be given in lower case: "Corridor01"
// matches "corridor", but a prefix "Corridor" would match nothing.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The cast matters because tolower is undefined for negative char values, which letters
        // outside ASCII can give.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool is_compartment(const TSubModel *sub) {
    return sub != nullptr && (starts_with_nocase(sub->name, "compartment") || starts_with_nocase(sub->name, "przedzial"));
}

bool is_corridor(const TSubModel *sub) {
    return sub != nullptr && (starts_with_nocase(sub->name, "corridor") || starts_with_nocase(sub->name, "korytarz"));
}

// Uniform in 0..bound from the shared engine, without the bias of a plain modulo.
std::uint32_t uniform_up_to(std::uint32_t bound) {
    // In 64 bits the addition cannot wrap, so span is at least 1 and the modulo below never
    // divides by zero.
    const std::uint64_t span = std::uint64_t{bound} + 1;
    const std::uint64_t range = std::uint64_t{std::mt19937::max()} + 1;
    // Largest multiple of span within the range. With bound 2, span is 3 and limit 4294967295, so
    // just one of the 2^32 draws is rejected.
    const std::uint64_t limit = range - range % span;
    std::uint64_t draw = 0;
    do {
        draw = Global.random_engine();
    } while (draw >= limit);
    return static_cast<std::uint32_t>(draw % span);
}

} // namespace

// Compartments first, the rest after them, each group keeping its order.
void partition_compartments_first(std::vector<TSectionLoad> &loads) {
    std::stable_partition(loads.begin(), loads.end(),
                          [](const TSectionLoad &load) { return is_compartment(load.SubModel); });
}

// Appends to Sections without clearing it, so several prefixes can be collected in turn; the
// result counts this call's finds. The search ends at the first missing number after 00.
int TDynamicObject::CollectSections(TModel3d *model, const std::string &prefix) {
    if (model == nullptr) {
        return 0;
    }
    int count = 0;
    for (int i = 0;; ++i) {
        // Two digits at least: 7 gives "07" and 12 gives "12".
        const std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i);
        TSubModel *sub = model->FindSubModel(name);
        if (sub == nullptr) {
            // Numbering may start at 01.
            if (i == 0) {
                continue;
            }
            break;
        }
        Sections.push_back(TSection{sub, nullptr, 0.0f});
        ++count;
    }
    return count;
}

// Finds the load sub-model of the same name for each section and lists those with children. The
// entries start hidden; DistributeSectionLoads has to run before they show anything.
void TDynamicObject::BuildSectionLoads() {
    SectionLoads.clear();
    for (TSection &section : Sections) {
        section.LoadSubModel =
            LoadModel != nullptr && section.SubModel != nullptr ? LoadModel->FindSubModel(section.SubModel->name) : nullptr;
        if (section.LoadSubModel != nullptr && section.LoadSubModel->ChildTotal() > 0) {
            SectionLoads.push_back(TSectionLoad{section.LoadSubModel, false, 0});
        }
    }
    ShuffleSectionLoads();
}

// Unbiased shuffle: element k swaps with one of 0..k, itself included, so three entries reach each
// of their 6 orders equally often.
void TDynamicObject::ShuffleSectionLoads() {
    for (std::size_t k = 1; k < SectionLoads.size(); ++k) {
        const std::size_t j = uniform_up_to(static_cast<std::uint32_t>(k));
        if (j != k) {
            std::swap(SectionLoads[k], SectionLoads[j]);
        }
    }
    // Comes after the shuffle, so that compartments fill first yet in random order among
    // themselves.
    partition_compartments_first(SectionLoads);
}

// Fills sections in list order. At 50 of 100 with two sections of 4 children, p is 50 and unit
// 12.5: the first section shows all 4, and the second is hidden.
void TDynamicObject::DistributeSectionLoads() {
    if (!Physics || SectionLoads.empty()) {
        return;
    }
    const TVehiclePhysics &physics = *Physics;
    // Percent of capacity; a vehicle of no capacity shows nothing.
    double p = physics.MaxLoad > 0.0f ? physics.LoadAmount * 100.0 / physics.MaxLoad : 0.0;
    const double share = 100.0 / static_cast<double>(SectionLoads.size());
    for (TSectionLoad &load : SectionLoads) {
        load.ShownCount = 0;
        load.Visible = p > 0.0;
        const int children = load.SubModel->ChildTotal();
        const double unit = children > 0 ? share / children : 0.0;
        for (const TSubModel *child = load.SubModel->child; child != nullptr; child = child->next) {
            // A remainder smaller than one unit still shows a child, so a nearly empty vehicle
            // does not look empty.
            if (p > 0.0) {
                ++load.ShownCount;
                p -= unit;
            }
        }
    }
}

void TDynamicObject::ToggleSectionLights() {
    if (SectionLightsOn) {
        for (TSection &section : Sections) {
            section.LightLevel = 0.0f;
        }
        SectionLightsOn = false;
        return;
    }
    for (TSection &section : Sections) {
        if (is_corridor(section.SubModel)) {
            section.LightLevel = 0.75f;
        } else if (is_compartment(section.SubModel)) {
            // Drawn anew at each switching on: about three compartments in four are bright, the
            // others dim. Sections of neither kind keep their level.
            section.LightLevel = random_between(0.0, 1.0) < 0.75 ? 0.75f : 0.15f;
        }
    }
    SectionLightsOn = true;
}

// Amounts add to those still pending. In other door modes nothing is opened here, and the exchange
// waits in UpdateLoadExchange until some door is open.
void TDynamicObject::StartPassengerExchange(int unload, int load, int sides) {
    if (!Physics) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    if (physics.OpenCtrl == close_by_passengers || physics.OpenCtrl == close_mixed) {
        // Sides 1 and 2 belong to the consist; a vehicle facing backwards has them swapped.
        const int e = Orientation == 1 ? 1 : 2;
        // For a reversed vehicle e is 2, so side 1 opens the right doors, as 3 - 2 = 1.
        if ((sides & e) != 0) {
            physics.SetLeftDoors(true, 0);
        }
        if ((sides & (3 - e)) != 0) {
            physics.SetRightDoors(true, 0);
        }
    }
    PendingUnload += static_cast<float>(unload);
    PendingLoad += static_cast<float>(load);
    // Doors on both sides double the batch size.
    ExchangeRateFactor = sides == 3 ? 2.0f : 1.0f;
    ExchangeTimer = 0.0f;
}

// An empty vehicle gets the whole CargoOffset and a full one none: an offset of 0.5 at half load
// gives 0.25.
void TDynamicObject::UpdateLoadLevel() {
    if (!Physics || Physics->CargoOffset == 0.0f) {
        return;
    }
    const TVehiclePhysics &physics = *Physics;
    const float f = physics.MaxLoad > 0.0f ? std::clamp(physics.LoadAmount / physics.MaxLoad, 0.0f, 1.0f) : 0.0f;
    LoadLevelOffset = physics.CargoOffset * (1.0f - f);
}

void TDynamicObject::UpdateLoadExchange(double dt) {
    if (!Physics) {
        return;
    }
    UpdateLoadLevel();
    // An idle vehicle leaves here, so the door-closing draw at the end is made once, in the call
    // that finishes the exchange.
    if (PendingUnload < exchange_epsilon && PendingLoad < exchange_epsilon) {
        return;
    }
    TVehiclePhysics &physics = *Physics;
    // The physics codes: 2 unloading, 1 loading.
    constexpr int unloading = 2;
    constexpr int loading = 1;
    // One batch of at most rate x factor per whole second; a rate of 0 would keep
    // the doors open for ever, so that amount is given up.
    const auto move = [&](float &pending, float rate, int state, bool boarding) {
        if (pending > exchange_epsilon && rate <= 0.0f) {
            pending = 0.0f;
        }
        // Time beyond whole seconds is kept. With 2.5 s, rate 10, factor 2 and 30 pending, batches
        // of 20 and 10 move and 0.5 s remains.
        while (pending > exchange_epsilon && ExchangeTimer >= 1.0f) {
            ExchangeTimer -= 1.0f;
            const float m = std::min(pending, rate * ExchangeRateFactor);
            pending -= m;
            physics.LoadingState = state;
            physics.LoadAmount = boarding ? std::min(physics.LoadAmount + m, physics.MaxLoad)
                                          : std::max(physics.LoadAmount - m, 0.0f);
            DistributeSectionLoads();
        }
    };
    if (physics.SpeedKmh < exchange_speed_kmh && (physics.LeftDoorsOpen || physics.RightDoorsOpen)) {
        ExchangeTimer += static_cast<float>(dt);
        move(PendingUnload, physics.UnLoadSpeed, unloading, false);
        if (PendingUnload < exchange_epsilon) {
            // Trimmed to the free room: 30 waiting for a vehicle at 90 of 100 become 10. Unloading
            // must be finished first, or that room would be counted too small.
            PendingLoad = std::min(PendingLoad, physics.MaxLoad - physics.LoadAmount);
            move(PendingLoad, physics.LoadSpeed, loading, true);
        }
    }
    if (physics.SpeedKmh > exchange_speed_kmh) {
        PendingUnload = 0.0f;
        PendingLoad = 0.0f;
    }
    if (PendingUnload < exchange_epsilon && PendingLoad < exchange_epsilon) {
        physics.LoadingState = 0;
        const int mode = physics.CloseCtrl;
        if (mode == close_by_passengers || mode == close_mixed) {
            const double chance = mode == close_by_passengers ? 0.75 : 0.5;
            // A moving vehicle closes its doors without a draw; a standing one may leave them
            // open.
            if (physics.SpeedKmh > exchange_speed_kmh || random_between(0.0, 1.0) < chance) {
                physics.SetLeftDoors(false, 0);
                physics.SetRightDoors(false, 0);
            }
        }
    }
}
