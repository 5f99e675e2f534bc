/*
 * Gives the friction coefficient of a block or pad from the force N and the speed V, with one
 * formula for each material, and turns a numeric material code into a newly made material object.
 * The formulas keep no state and clamp nothing, so N and V act on the result exactly as passed in.
 */
#include "physics/brakes/friction.h"

#include <array>
#include <cmath>
#include <typeinfo>

double TFricMat::FrictionCoefficient(double, double) const {
    return 1.0;
}

// Falls with both force and speed: 0.6 at N = 0 and V = 0, and 0.6 * 200 / 600 = 0.2 at N = 0 and
// V = 100.
double TP10::FrictionCoefficient(double N, double V) const {
    return 0.6 * (1.6 * N + 100.0) / (8.0 * N + 100.0) * (V + 100.0) / (5.0 * V + 100.0);
}

double TP10Bg::FrictionCoefficient(double N, double V) const {
    const double c = std::exp(V / -25.7);
    return std::exp(-0.022 * N) * (0.19 - 0.095 * c) + 0.384 * c - 0.028;
}

double TP10Bgu::FrictionCoefficient(double N, double V) const {
    const double c = std::exp(V / -25.7);
    return std::exp(-0.017 * N) * (0.18 - 0.09 * c) + 0.381 * c - 0.022;
}

// At V = 0 the two k terms cancel, leaving 0.41 whatever the force. For N >= 0, a stays above
// -0.5, so the divisor 20 * a + 25.7 stays above 15.7 and cannot reach zero.
double TP10yBg::FrictionCoefficient(double N, double V) const {
    const double a = 2.135 * std::exp(-0.03726 * N) - 0.5;
    const double k = 0.353 - 0.029 * a;
    return std::exp(-V / (20.0 * a + 25.7)) * k + (0.41 - k);
}

double TP10yBgu::FrictionCoefficient(double N, double V) const {
    const double a = 1.68 * std::exp(-0.02735 * N) - 0.5;
    const double k = 0.353 - 0.044 * a;
    return std::exp(-V / (21.0 * a + 25.7)) * k + (0.41 - k);
}

double TDisk1::FrictionCoefficient(double N, double) const {
    return 0.2375 + 0.000885 * N - 0.000345 * N * N;
}

double TDisk2::FrictionCoefficient(double, double) const {
    return 0.27;
}

double TCosid::FrictionCoefficient(double, double) const {
    return 0.27;
}

double TFR510::FrictionCoefficient(double, double) const {
    return 0.15;
}

double TFR513::FrictionCoefficient(double, double V) const {
    return 0.3 - 0.00081 * V;
}

namespace {

template <class Material>
std::shared_ptr<TFricMat> make_material() {
    return std::make_shared<Material>();
}

struct material_entry {
    int code;
    // A factory rather than an object, so each lookup makes a separate material.
    std::shared_ptr<TFricMat> (*create)();
};

constexpr std::array<material_entry, 9> material_table{{
    {1, make_material<TP10Bgu>},
    {2, make_material<TP10Bg>},
    {9, make_material<TDisk1>},
    {10, make_material<TDisk2>},
    {11, make_material<TFR513>},
    {12, make_material<TCosid>},
    {15, make_material<TP10yBg>},
    {16, make_material<TP10yBgu>},
    {17, make_material<TFR510>},
}};

} // namespace

std::shared_ptr<TFricMat> CreateFrictionMaterial(int material_code) {
    const int code = material_code & 0x7F;
    for (const auto &entry : material_table)
        if (entry.code == code)
            return entry.create();
    return make_material<TP10>();
}

// Compares the exact dynamic type, so a class derived from TDisk1 or TDisk2 would not count as a
// disc.
bool IsDiscMaterial(const TFricMat &material) {
    const std::type_info &kind = typeid(material);
    return kind == typeid(TDisk1) || kind == typeid(TDisk2);
}
