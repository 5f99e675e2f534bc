// Valve and handle steps against reference figures from a separate
// implementation of their formulas, written apart from this code. Any changed
// constant or branch of a step shows here.

// Valves: 2 s at 5.0 bar, a 3 s drop to 3.9 bar, 10 s held, 5 s released.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "physics/brakes/brake.h"
#include "physics/brakes/brake_cv1.h"
#include "physics/brakes/brake_est.h"
#include "physics/brakes/brake_ke.h"
#include "physics/brakes/brake_nest3.h"
#include "physics/brakes/brake_west.h"
#include "physics/brakes/driver_handle.h"
#include "physics/brakes/reservoir.h"

namespace {

constexpr double max_bp = 3.8;
constexpr double bcr = 0.2;
constexpr double bcd = 0.1;
// The cylinder holds 0.2 * 0.2 * pi * 0.1 * 1000 = 12.57 litres, and 3.8 / 1.2 times that gives a
// reservoir of 39.79 litres. Charged to 5 bar it shares 198.97 litre-bar over 52.36 litres, which
// is the 3.8 bar of max_bp. The expected contents below rest on these sizes, so a changed
// dimension invalidates the figures.
const double bvv = bcr * bcr * bcd * std::numbers::pi * (max_bp / (5 - max_bp)) * 1000;

// The pieces join without a jump: the ramp starts from 5.0 at 2 s and reaches 5.0 - 1.1 = 3.9 at 5
// s. Step 350, at 3.5 s, gives 5.0 - 1.1 * 1.5 / 3 = 4.45 bar. Only the release at 15 s is a
// sudden change.
double scripted_pipe(int i) {
    const double t = i * 0.01;
    if (t < 2)
        return 5.0;
    if (t < 5)
        return 5.0 - 1.1 * (t - 2) / 3;
    if (t < 15)
        return 3.9;
    return 5.0;
}

struct reference_case {
    // Becomes the suffix of the test name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    std::string name;
    // A factory and not a finished valve, so that the test builds a fresh one when it runs and no
    // state passes between cases.
    std::function<std::shared_ptr<TBrake>()> make;
    int mode;
    double speed_kmh;
    // Expected: sum of the pipe results, sum of the feed results, contents
    // (litre-bar) of cylinder and auxiliary reservoir at 15 s and at the end.
    double pipe_total, feed_total, mid_cylinder, mid_aux, cylinder, aux, valve_chamber;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it the report would show the raw bytes of the struct.
void PrintTo(const reference_case &c, std::ostream *out) {
    *out << c.name;
}

template <class Valve>
std::shared_ptr<Valve> make(int mode) {
    // The arguments after the volume are one cylinder, the allowed delay modes and the friction
    // material. The mask 15 leaves the modes 1, 2, 4 and 6 used below all permitted.
    auto valve = Valve::Create(max_bp, bcr, bcd, bvv, 1, 15, 0, 4, 2);
    // With a curve from 0 to max_bp and no tare pressure, a load is itself a pressure and the
    // factor is load / max_bp: 3.8 gives 1.0 and 1.9 gives 0.5. Storing the curve does not compute
    // the factor, so the update must follow.
    valve->SetLoadCurve(0, max_bp, 0);
    valve->UpdateLoadFactor(max_bp);
    // In order: pipe pressure, the high and low pipe pressures that set the valve ratio, cylinder
    // pressure and delay mode. The valve starts charged with an empty cylinder, matching the 5.0
    // bar with which the script opens.
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    return valve;
}

std::shared_ptr<TBrake> west(int mode, double independent) {
    auto valve = make<TWest>(mode);
    // With zero the setter is not called at all, so the plain case runs without the independent
    // brake being touched. The cv1l helper passes its zero on.
    if (independent > 0)
        valve->SetIndependentPressure(independent);
    return valve;
}

std::shared_ptr<TBrake> cv1l(int mode, double independent) {
    auto valve = make<TCV1L_TR>(mode);
    valve->SetIndependentPressure(independent);
    return valve;
}

std::shared_ptr<TBrake> ke(int mode, double rm) {
    auto valve = make<TKE>(mode);
    // The ratio is set after the initial pressures here, while relay_valve sets it before them.
    // Outside rapid mode the cylinder follows the pilot chamber one to one, so the ratio shows
    // mainly in the rapid cases.
    valve->SetRatioSetting(rm);
    return valve;
}

// The relay valves with their set-up: RM, RV, a load (MaxBP: full), an
// electrodynamic share, or the configurable valve's size and type text.
template <class Valve>
std::shared_ptr<TBrake> relay_valve(int mode, double rm, double rv = 55.0, double load = max_bp, double share = 0.0) {
    auto valve = Valve::Create(max_bp, bcr, bcd, bvv, 1, 15, 0, 4, 2);
    valve->SetRatioSetting(rm);
    valve->SetSpeedThreshold(rv);
    valve->SetLoadCurve(0, max_bp, 0);
    valve->UpdateLoadFactor(load);
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    // Applied last, on the charged valve. A share of 0.3 keeps the TLSt cylinder empty through the
    // whole script, and its reservoir stays at 318.348 litre-bar, which is 8 bar in 39.79 litres.
    valve->SetBlendingResult(share);
    return valve;
}

std::shared_ptr<TBrake> nest3(int mode, int size, const char *type, double load = max_bp) {
    auto valve = TNESt3::Create(max_bp, bcr, bcd, bvv, 1, 15, 0, 4, 2);
    // Size and type are settled before the load and the initial pressures go in, the order in
    // which the other users of this valve set it up too.
    valve->SetUp(size, type);
    valve->SetLoadCurve(0, max_bp, 0);
    valve->UpdateLoadFactor(load);
    valve->SetInitialPressures(5.0, 5.0, 3.5, 0.0, mode);
    return valve;
}

class ValveReference : public ::testing::TestWithParam<reference_case> {};

TEST_P(ValveReference, ScriptedApplicationMatches) {
    const auto &c = GetParam();
    const auto valve = c.make();
    double pipe_total = 0.0;
    double feed_total = 0.0;
    double mid_cylinder = 0.0;
    double mid_aux = 0.0;
    // 2000 steps of 0.01 s cover the 20 s of the script.
    for (int i = 0; i < 2000; ++i) {
        pipe_total += valve->StepPipeFlow(scripted_pipe(i), 0.01, c.speed_kmh);
        // A negative result is air taken from the feed line. The -62.44 of TCV1L_TR_P is thus a
        // draw of 62.44 litre-bar, while the cases that expect 0.0 take nothing there. The feed
        // stays at 5.2 bar even while the pipe is low.
        feed_total += valve->StepFeedFlow(5.2, 0.01);
        // Step 1499 is the last one that sees 3.9 bar, since step 1500 already gets 5.0. The
        // figures therefore catch the brake fully applied, just before the release starts.
        if (i == 1499) {
            // Contents are compared and not pressures, so the figure does not depend on how a
            // reservoir turns its content into a pressure.
            mid_cylinder = valve->Cylinder->Content;
            mid_aux = valve->AuxReservoir->Content;
        }
    }
    // An absolute margin that leaves room for rounding over 2000 additions on values of up to
    // about 320, but not for a changed constant.
    constexpr double tolerance = 1e-7;
    EXPECT_NEAR(pipe_total, c.pipe_total, tolerance);
    EXPECT_NEAR(feed_total, c.feed_total, tolerance);
    EXPECT_NEAR(mid_cylinder, c.mid_cylinder, tolerance);
    EXPECT_NEAR(mid_aux, c.mid_aux, tolerance);
    EXPECT_NEAR(valve->Cylinder->Content, c.cylinder, tolerance);
    EXPECT_NEAR(valve->AuxReservoir->Content, c.aux, tolerance);
    // A chamber of 0.25 litre holds 1.25 litre-bar at 5 bar. Cases that end at or just under 1.25
    // have thus refilled it within the 5 s of release.
    EXPECT_NEAR(valve->ValveChamber->Content, c.valve_chamber, tolerance);
}

// The modes are bit sets: 1 is G, 2 is P, 4 is R and 6 is P with R. TKE_rapid runs at 80 km/h,
// fast enough for block brakes to enter rapid mode, and holds 76.87 litre-bar against 47.44 for
// TKE_P. TKE_slow_negative_ratio has the same mode at 30 km/h and stays out of it. New rows need
// figures from the separate implementation; copying this code's own output would make the
// comparison empty.
INSTANTIATE_TEST_SUITE_P(
    Valves, ValveReference,
    ::testing::Values(
        reference_case{"TWest", [] { return west(2, 0.0); }, 2, 80, -2.4251526678366573, 0.0, 43.76327215070614,
                       155.11313711963405, 29.15592731593494, 157.63006538586038, 1.2493498586239777},
        reference_case{"TWest_independent", [] { return west(2, 1.0); }, 2, 80, -2.42502233954357,
                       -8.161608576342786, 51.91929207243374, 155.11872577424916, 34.589623480296595,
                       157.63552367818923, 1.2493498926168718},
        reference_case{"TCV1_P", [] { return make<TCV1>(2); }, 2, 80, -31.18453711070281, 0.0,
                       47.677958540686724, 154.1140168262578, 33.81239339515454, 176.10173128455958,
                       1.2480063873808753},
        reference_case{"TCV1_G", [] { return make<TCV1>(1); }, 1, 80, -23.04024410426845, 0.0, 41.1613177129698,
                       158.53097173855764, 38.68912394469322, 178.74001398016836, 1.2481142632575535},
        reference_case{"TCV1L_TR_P", [] { return cv1l(2, 0.0); }, 2, 80, -1.2447785802376168, -62.4412440758375,
                       47.553655336664974, 206.2561538654893, 37.921979834382235, 206.8667104425681, 1.25},
        reference_case{"TCV1L_TR_G_independent", [] { return cv1l(1, 0.5); }, 1, 80, -5.45208180633752,
                       -56.80265592834801, 39.56499721795367, 201.21150272801555, 37.28788583350377,
                       206.4183003282308, 1.25},
        reference_case{"TKE_P", [] { return ke(2, 1.0); }, 2, 80, -0.34060629286385863, -58.06670797506299,
                       47.4407572566076, 206.46826363283964, 31.494560541568255, 206.88555287097142, 1.25},
        reference_case{"TKE_G", [] { return ke(1, 1.0); }, 1, 80, -0.27538562657391397, -50.877478211132626,
                       40.963959914389214, 203.05247135053148, 35.867286886295865, 206.57895540927822, 1.25},
        reference_case{"TKE_rapid", [] { return ke(6, 0.5); }, 6, 80, -2.1662404145177963, -85.64981522200644,
                       76.8692671133235, 204.210704579515, 50.34655910127326, 206.6643495400374, 1.25},
        reference_case{"TKE_slow_negative_ratio", [] { return ke(6, 1.5); }, 6, 30, -0.26825175974065546,
                       -46.5420834998764, 35.823183126082384, 206.67694863819096, 25.219214068357857,
                       206.90409106617693, 1.25},
        reference_case{"TLSt_P", [] { return relay_valve<TLSt>(2, 1.0); }, 2, 80, 5.6852655402953696, 0.0,
                       45.664393963273568, 272.6836616004914, 35.519837901011243, 272.6836616004914,
                       4.9598485407869086},
        reference_case{"TLSt_rapid", [] { return relay_valve<TLSt>(4, 0.5); }, 4, 80, 5.6852655402953696, 0.0,
                       78.770039753439804, 239.57801581032643, 58.343950713772301, 239.55836579850495,
                       4.9598485407869086},
        reference_case{"TLSt_blended", [] { return relay_valve<TLSt>(2, 1.0, 55.0, max_bp, 0.3); }, 2, 80,
                       5.6852655402953696, 0.0, 0.0, 318.34805556376574, 0.0, 318.34805556376574,
                       4.9598485407869086},
        reference_case{"TEStED_P", [] { return relay_valve<TEStED>(2, 1.0); }, 2, 80, -1.1883815361000731, 0.0,
                       47.147401788386631, 268.44877097606525, 25.623269387923745, 268.44877097606525,
                       4.9999999999999956},
        reference_case{"TEStED_G_half_load", [] { return relay_valve<TEStED>(1, 1.0, 55.0, 1.9); }, 1, 80,
                       -1.1883815361000731, 0.0, 25.244962729605234, 291.0793913761654, 22.752542298828232,
                       291.00203002958006, 4.9999999999999956},
        reference_case{"TEStED_rapid", [] { return relay_valve<TEStED>(4, 0.5, 60.0); }, 4, 80,
                       -1.1883815361000731, 0.0, 81.575997214831688, 234.02463115541593, 38.184524685858271,
                       234.02423363512958, 4.9999999999999956},
        reference_case{"TEStEP2", [] { return relay_valve<TEStEP2>(1, 1.0); }, 1, 80, -0.050087935385601877,
                       -54.032474829335108, 43.642223004788548, 206.42383666391251, 19.91314191890109,
                       206.88160627298291, 4.9999999999999964},
        reference_case{"TNESt3_ESt3", [] { return nest3(2, 16, "ESt3"); }, 2, 80, -25.975655619069599, 0.0,
                       47.096666201755347, 158.89828764138045, 21.868506388114664, 176.77602493945409,
                       1.247982053982474},
        reference_case{"TNESt3_ESt3AL2_G", [] { return nest3(1, 12, "ESt3AL2", 2.5); }, 1, 80,
                       -5.3930945730733511, 0.0, 35.219033325304686, 159.75500844930531, 18.327097592999625,
                       162.47898095232085, 1.2494198169941333},
        reference_case{"TNESt3_ESt4_rapid", [] { return nest3(6, 16, "ESt4"); }, 6, 80, -29.649498519592576, 0.0,
                       47.996796855458079, 157.25160767395002, 13.513951041179251, 176.08222880485971,
                       1.2479478181227335},
        reference_case{"TNESt3_ESt4_ED_slow", [] { return nest3(6, 200, "ESt4-ED-s216"); }, 6, 30,
                       -19.799727418604142, 0.0, 29.83825718519104, 167.97757810027576, 20.446180715352948,
                       185.0953991354809, 1.2499994610278276},
        reference_case{"TNESt3_ESt4PZZ_HBG300", [] { return nest3(2, 375, "ESt4PZZ-HBG300"); }, 2, 0,
                       -22.827038697336345, 0.0, 29.841025137563349, 165.32304972509925, 20.46815877312811,
                       185.36425208075823, 1.249999999999996}),
    [](const auto &info) { return info.param.name; });

// Train handles on a 7.35 l pipe fed at 8 bar with a pressure offset of
// 0.1 bar, and local handles with their own output as the cylinder pressure,
// through a script of (position, seconds) against the same separate
// implementation.
struct handle_reference_case {
    std::string name;
    std::function<std::shared_ptr<TDriverHandle>()> make;
    // Stages are played in order on one handle, each from the state the last one left, so
    // reordering or shortening a stage changes the expected figures.
    std::vector<std::pair<double, double>> script;
    double offset;
    // Selects what the handle acts on: its own last output when true, the shared pipe reservoir
    // when false.
    bool local;
    // Sum of the step results and the pipe (train) or output (local) pressure at the end.
    double total, pressure;
};

void PrintTo(const handle_reference_case &c, std::ostream *out) {
    *out << c.name;
}

// Train handles start at 5.0, equal to the pipe, so the first stage opens in balance. Local
// handles are given 3.8 instead.
template <class Handle>
std::shared_ptr<TDriverHandle> make_handle(double initial) {
    auto handle = Handle::Create();
    handle->SetInitialPressure(initial);
    return handle;
}

class HandleReference : public ::testing::TestWithParam<handle_reference_case> {};

TEST_P(HandleReference, ScriptMatches) {
    const auto &c = GetParam();
    const auto handle = c.make();
    const auto pipe = TReservoir::Create();
    // Capacity has to come before pressure, because setting a pressure stores pressure times
    // capacity: 5.0 * 7.35 = 36.75 litre-bar.
    pipe->SetCapacity(7.35);
    pipe->SetPressure(5.0);
    double total = 0.0;
    double cylinder = 0.0;
    for (const auto &[position, seconds] : c.script) {
        // Rounded and not truncated, since a quotient a hair below a whole number would lose a
        // step. A stage of 5 s gives 500 steps.
        const int steps = static_cast<int>(std::lround(seconds / 0.01));
        for (int i = 0; i < steps; ++i) {
            // Set again before each step, so the offset is the same throughout whatever a step
            // does with it.
            handle->SetPressureOffset(c.offset);
            if (c.local) {
                // The handle sees the output of the step before, starting from zero. The results
                // are then the rises and falls of that output, which is why total and pressure are
                // the same number in the three local cases.
                total += handle->StepPipeFlow(position, cylinder, 8.0, 0.01, 0.0);
                cylinder = handle->StatePressure();
            } else {
                const double flow = handle->StepPipeFlow(position, pipe->Pressure(), 8.0, 0.01, 5.0);
                total += flow;
                // A positive result leaves the pipe, hence the sign. The total must therefore
                // equal 7.35 * (5.0 - end pressure): TFV4aM ends at 5.09977 bar, which gives
                // -0.7333.
                pipe->AddFlow(-flow);
                // Added flow is only pending until it is applied. Without this call the pipe would
                // stay at 5.0 bar and the handle would get no feedback.
                pipe->ApplyFlow();
            }
        }
    }
    EXPECT_NEAR(total, c.total, 1e-7);
    EXPECT_NEAR(c.local ? handle->StatePressure() : pipe->Pressure(), c.pressure, 1e-9);
}

std::shared_ptr<TDriverHandle> fast_fd1() {
    // Kept as the concrete type until the speed is set. Played through the same script as plain
    // TFD1, it ends at 0.9467 instead of 0.9363, so the pair shows that the speed takes effect.
    auto handle = TFD1::Create();
    handle->SetInitialPressure(3.8);
    handle->SetSpeed(3.5);
    return handle;
}

// Goes up to full, down to half, up again, down to zero and up to a quarter, so both directions
// and partial steps are covered in 35 s.
const std::vector<std::pair<double, double>> local_script{{1, 10}, {0.5, 5}, {0.75, 5}, {0, 10}, {0.25, 5}};

INSTANTIATE_TEST_SUITE_P(
    Handles, HandleReference,
    ::testing::Values(
        handle_reference_case{"TFV4aM",
                              [] { return make_handle<TFV4aM>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {1, 5}, {2.3, 5}, {4, 8}, {0, 10}, {5.6, 3}, {0, 5}, {6, 4}, {0, 10}},
                              0.1, false, -0.7332978566437832, 5.099768415869913},
        handle_reference_case{"TMHZ_EN57",
                              [] { return make_handle<TMHZ_EN57>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {2, 5}, {5.5, 5}, {9, 8}, {0, 10}, {9.6, 4}, {0, 10}},
                              0.1, false, -1.218257795548282, 5.1657493599385695},
        handle_reference_case{"TMHZ_K5P",
                              [] { return make_handle<TMHZ_K5P>(5.0); },
                              {{0, 5}, {-1, 30}, {0, 10}, {2, 8}, {1, 5}, {0, 10}, {3, 4}, {0, 10}},
                              0.1, false, -4.9975188629948795, 5.679934539182938},
        handle_reference_case{"Ttest",
                              [] { return make_handle<Ttest>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {1, 5}, {3.4, 8}, {5.9, 2}, {0, 10}, {6, 3}, {0, 10}},
                              0.0, false, 0.04716175076397188, 4.993583435270211},
        handle_reference_case{"TH14K1",
                              [] { return make_handle<TH14K1>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {3, 4}, {2, 5}, {4, 4}, {0, 10}},
                              0.1, false, -0.735000000000145, 5.1000000000000005},
        handle_reference_case{"TSt113",
                              [] { return make_handle<TSt113>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {1, 5}, {4, 4}, {3, 5}, {5, 4}, {0, 10}},
                              0.1, false, -0.735000000000021, 5.1},
        handle_reference_case{"TM394",
                              [] { return make_handle<TM394>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {3, 4}, {2, 5}, {4, 4}, {1, 3}, {5, 4}, {0, 10}},
                              0.1, false, 15.609222471551439, 2.8762962623740544},
        handle_reference_case{"TFVel6",
                              [] { return make_handle<TFVel6>(5.0); },
                              {{0, 5}, {-1, 3}, {0, 10}, {4, 5}, {4.5, 4}, {4.7, 4}, {0, 10}, {5, 3}, {0, 10}},
                              0.0, false, -1.6505405273863452e-12, 4.999999999999991},
        handle_reference_case{"TFD1", [] { return make_handle<TFD1>(3.8); }, local_script, 0.0, true,
                              0.9363386143236716, 0.9363386143236716},
        handle_reference_case{"TFD1_fast", fast_fd1, local_script, 0.0, true, 0.9467325374406559,
                              0.9467325374406559},
        handle_reference_case{"TH1405", [] { return make_handle<TH1405>(3.8); }, local_script, 0.0, true,
                              1.1292144000911908, 1.1292144000911908}),
    [](const auto &info) { return info.param.name; });

} // namespace
