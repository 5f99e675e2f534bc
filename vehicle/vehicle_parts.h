#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

class TModel3d;
class TSubModel;
class TTraction;

// The pantograph data of an animation entry: arm geometry (metres, radians),
// head and wire heights along the vehicle's up axis above the pantograph base.
// The base lies HeadOffset ahead of the vehicle centre, BaseHeight above it and
// BaseSide beside it. Starts folded.
struct TPantographShape {
    double HeadOffset = 0.0;
    double BaseHeight = 0.0;
    double BaseSide = 0.0;
    double LowerArmLength = 1.22;
    double UpperArmLength = 1.755;
    double JointSpacing = 0.535;
    double HeadHeight = 0.07;
    double HalfHeadWidth = 0.635;
    double LowerArmRestAngle = 0.04982441247556651;
    double UpperArmRestAngle = std::acos((std::cos(0.04982441247556651) * 1.22 + 0.535) / 1.755);
    // The folded head, about 0.2036 m; -1 once the pantograph broke on a wire.
    double Height = std::sin(UpperArmRestAngle) * 1.755 + std::sin(LowerArmRestAngle) * 1.22 + 0.07;
    // Of the wire found; the wire search sets the largest double before it looks.
    double WireHeight = Height;
    double LowerArmAngle = LowerArmRestAngle;
    double UpperArmAngle = UpperArmRestAngle;
    TTraction *Wire = nullptr; // not owned; null when no wire was found
    // Sideways reach of the head's horns beyond HalfHeadWidth, metres.
    float HornWidth = 0.0f;
};

// One animated part of a vehicle; filled by the appearance reader.
struct TAnim {
    int Type = 0;
    TSubModel *Submodel = nullptr; // owned by the model
    TPantographShape *Pantograph = nullptr; // set for pantographs; points into the vehicle's own storage
};

// A passenger section: its sub-model, its load sub-model and its light level.
struct TSection {
    TSubModel *Compartment = nullptr;
    TSubModel *Load = nullptr;
    float LightLevel = 0.0f;
};

// A load-model sub-model with the number of its children shown.
struct TSectionLoad {
    TSubModel *Submodel = nullptr;
    bool Visible = false;
    int ChildrenShown = 0;
};

// One air hose of one vehicle end: the "_on", "_off" and "_xon" sub-models
// (owned by the model) and which of them the drawing preparation shows.
struct TCouplerHoses {
    // The three sub-models by the name's suffixes. Not yet built: none bound.
    void BindSubmodels(const std::string &name, TModel3d *model) {}

    TSubModel *On = nullptr;
    TSubModel *Off = nullptr;
    TSubModel *AltOn = nullptr;
    bool ShowOn = false;
    bool ShowAlt = false;
};
