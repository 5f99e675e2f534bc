#pragma once

#include <memory>

// Friction material of brake blocks or pads: the friction coefficient from
// the force on one block or pad (kN) and the vehicle's speed (km/h).
// Stateless; a brake valve owns one through a shared pointer.
class TFricMat {
public:
    virtual ~TFricMat() = default;
    virtual double FrictionCoefficient(double force_kn, double speed_kmh) const;
};

class TP10 : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TP10Bg : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TP10Bgu : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TP10yBg : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TP10yBgu : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TDisk1 : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TDisk2 : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TFR510 : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TFR513 : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};
class TCosid : public TFricMat {
public:
    double FrictionCoefficient(double force_kn, double speed_kmh) const override;
};

// Only the low seven bits of the code choose (bit 7, 128, marks a magnetic
// track brake):
// 1 TP10Bgu, 2 TP10Bg, 9 TDisk1, 10 TDisk2, 11 TFR513, 12 TCosid,
// 15 TP10yBg, 16 TP10yBgu, 17 TFR510; any other code TP10.
std::shared_ptr<TFricMat> CreateFrictionMaterial(int material_code);

// Disc materials keep a relay valve's rapid mode at every speed.
bool IsDiscMaterial(const TFricMat &material);
