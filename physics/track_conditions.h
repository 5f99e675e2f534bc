#pragma once

// Records the vehicle layer hands to the motion step for the track and the
// overhead line under the vehicle; the physics only reads them.

struct TrackShape {
    double R = 0.0; // curve radius, m, signed; 0 on straight track
    double Len = 0.0;
    double Gradient = 0.0; // height change per metre, signed
    double Cant = 0.0;     // height difference of the rails, m
};

struct TrackParameters {
    double Width = 0.0;    // gauge, m
    double Friction = 0.0; // base wheel-rail friction
    int Category = 0;      // bits of the vehicle categories that may run on it
    double Quality = 0.0;
    int Damage = 0; // bit 128: broken track
    double SpeedLimit = 0.0;
};

struct SupplyParameters {
    double Voltage = 0.0;
    double Frequency = 0.0;
    double MaxCurrent = 0.0;
    double Resistivity = 0.0;
};
