#pragma once

#include <string>

class TVehiclePhysics;
struct definition_load_context;

// The vehicle definition file ("<type>.fiz"): plain text lines, each section
// on one line as key=value pairs (see physics/definition_keys.h), list rows on
// the lines after their header.
//
// Line rules of a ".fiz" file, in this order: a line holding '#' anywhere is
// skipped; a line starting "//" is skipped (before indentation is removed, so
// an indented "//" line is not); leading blanks (not tabs) are removed; a
// trailing carriage return is removed; an empty line closes the brake
// position list. Then the line's start is matched against the section
// keywords listed last, the first match taking the whole line; any other
// line is a row of the first open list in priority order, or ignored.
//
// "Param." keys, each read with the default "0" (an absent key stores 0):
//   M Mred Vmax PWR (reals), SandCap (integer), HeatingP LightP (reals),
//   Category (word: train road unimog ship "airplane,"; any other word, and
//   an absent key, gives 0 and an error line), Type (word, lower-cased:
//   the train type table; any other word gives 0).
//
// "Load:" keys: LoadAccepted (comma list of load names, stored lower-cased)
// and LoadMinOffset (comma list of floats; names past the last number repeat
// it, a piece that is not a number keeps the running offset). Without
// LoadAccepted the line is not read further. Then, each kept when absent:
//   MaxLoad (float), LoadQ (text), OverLoadFactor (real), LoadSpeed,
//   UnLoadSpeed (floats).
// A second "Load:" line appends to the list.
//
// "Dimensions:" keys: L H W (reals, kept), Cx (real, absent 0.3), Floor
// (float; absent: H when H <= 2, else 0).
//
// "Wheels:" keys: D (float, kept), Dl and Dt (floats, absent D), Tw (float,
// kept), AIM (real, kept) into WheelsAIM, Axle (text, kept: capital letters
// count powered axles by alphabet position, digits unpowered ones),
// BearingType (true only for "Roll"), Ad Bd (reals, kept). Without a positive
// AIM the inertia and the reduced mass follow from D and the axle count.
//
// "Brake:" keys, in this order (kept when absent unless stated):
//   BrakeValve (text; sets the valve type and family from the name, also when
//   absent), NBpA (integer), MBF (real), Size (integer) into BrakeValveSize,
//   TBF (real, kN in the file), MaxBP (real).
//   With MaxBP > 0: BCN (integer); with MaxBP <= 0 the cylinder area is 0 and
//   the cylinder keys are skipped. With BCN > 0: MaxLBP (below 0.01 becomes
//   MaxBP), TareMaxBP, MedMaxBP, MaxASBP (below 0.01 becomes 0), BCR, BCD,
//   BCS, BSA (reals), BRE BCM BCMlo BCMHi (reals, absent 1), then BVV (real),
//   BM (word: friction material table, else 0), RM (real, absent 1), RV (real,
//   absent 55). BCR and BCD outside 0..10 m and BVV outside 0..1e6 l are
//   refused with a "Bad vehicle: " line and the field is kept.
//   Always: HiPP (real, absent 5 +- 0.01 at random), LoPP (real, absent the
//   smaller of HiPP and 3.5; a difference from HiPP too large for a double is
//   limited with a "Bad vehicle: " line), Vv MinCP MaxCP CompressorSpeed (reals),
//   CompressorPower (word: Main 0, Converter 2, Engine 3, Coupler1 4,
//   Coupler2 5, else 1), AirLeakRate (real in percent, absent 0.01).
//
// "BuffCoupl." (both couplers), "BuffCoupl1." (front), "BuffCoupl2." (rear):
//   CType (word: Articulated Bare Chain Screw Automatic, else 0), then kept
//   when absent: kC DmaxC FmaxC kB DmaxB FmaxB beta (reals), AllowedFlag
//   (integer; a negative value is stored as its magnitude with bit 128).
//   Articulated and Bare couplers take their springs and limits from the mass
//   and Ftmax as they stand; Chain, Screw and Automatic give kC FmaxC kB FmaxB
//   in kN/m and kN.
//
// "Doors:" keys, kept when absent unless stated:
//   OpenCtrl CloseCtrl (words: Passenger DriverCtrl AutomaticCtrl Conductor
//   Mixed, else 0), DoorStayOpen (real, read only under AutomaticCtrl
//   closing), OpenSpeed CloseSpeed (reals), DoorCloseDelay (float),
//   DoorMaxShiftL DoorMaxShiftR DoorMaxShiftPlug (reals), DoorOpenMethod
//   (Shift 1, Fold 3, Plug 4; other words keep it), DoorClosureWarning
//   DoorClosureWarningAuto DoorBlocked (yes/no), PlatformSpeed
//   PlatformMaxShift MirrorMaxShift (reals), PlatformOpenMethod (Shift 1;
//   other words keep it).
//
// "Cntrl." keys (words compared exactly; unlisted or absent words give 0):
//   BrakeSystem (Pneumatic 1, ElectroPneumatic 2). Only with a brake system:
//     BCPN (integer, kept), BDelay1..BDelay4 (reals, kept), BrakeDelays (word:
//     G P GP R PR GPR PR+Mg GPR+Mg, also giving the delay mode), BrakeOpModes
//     (PN 3, PNEPMED 15), BrakeHandle and LocBrakeHandle (handle words),
//     MaxBPMass (real in tonnes, kept), ASB (Manual 1 and Automatic 2 when
//     BCPN >= 1; Yes 128; other words keep it).
//   Always: LocalBrake (ManualBrake 1, PneumaticBrake 2, HydraulicBrake 3),
//   ManualBrake (true for "Yes"), DynamicBrake (Passive 1, Switch 2,
//   Reversal 4, Automatic 8), DBAM MCPN SCPN SCIM (integers, kept), AutoRelay
//   (Optional 2, Yes 1, else 0), CoupledCtrl ScndS (yes/no, kept), IniCDelay
//   SCDelay (reals, kept), SCDDelay (real, absent SCDelay), FSCircuit (true
//   for "Yes"), SBD SpeedCtrlDelay (reals, kept), ConverterStart (Manual 0,
//   Automatic 1), ConverterStartDelay (float, kept), CompressorStart
//   FuelStart OilStart WaterStart MotorBlowersStart (start-mode words).
//
// "Blending:" keys: MED_Vmax MED_Vref (reals, absent Vmax to six significant
// digits, as it stands when the line is read), MED_Vmin (real, absent 0),
// MED_amax (real, absent 9.81), MED_EPVC MED_Ncor (yes/no, kept).
//
// "Security:" keys: AwareSystem (adds bit 1 when the value holds "Active",
// bit 2 when it holds "CabSignal"), AwareDelay (real, kept), AwareMinSpeed
// (real, absent 0.1 x Vmax), SoundSignalDelay EmergencyBrakeDelay (reals,
// kept), RadioStop (yes/no, kept).
//
// "TurboPos:" key: TurboPos (integer, kept).
//
// "Switches:" keys: Pantograph Converter MotorConnectors (texts, kept),
// stored lower-cased.
//
// "Power:" keys: EnginePower (supply word: Internal Transducer Generator Accu
//   CurrentCollector PowerCable Heater, else 0 "none"), the supply's keys,
//   SystemPower and its keys; both supplies read the same unprefixed keys.
//   A generator driven by WheelsDriven fails the load (code 666); with PWR 0
//   (no "Param." line before) the engine supply kind becomes 0 after reading.
// "Light:" keys: Light with prefix "L", AlterLight with prefix "AlterL", then
//   Volt and LMaxVoltage (reals, kept; LMaxVoltage is also the nominal light
//   voltage).
// "Clima:" keys: Heating with prefix "H", AlterHeating with prefix "AlterH".
// Supply keys by kind, each with the prefix and kept when absent: none and
//   Internal PowerType (power word: BioPower MechPower ElectricPower
//   SteamPower, else 0); Transducer TransducerInputV; Generator
//   GeneratorEngine (engine word); Accu Cap, RS (supply word); PowerCable
//   PowerTrans (power word) and, for SteamPower, SteamPress; Heater nothing.
//   CurrentCollector starts its collector values from 0 and reads, never
//   prefixed: CollectorsNo MinH MaxH CSW MaxVoltage OverVoltProt (yes/no),
//   MinV (absent 0.5 x MaxVoltage), InsetV (absent 0.6 x MaxVoltage),
//   MinPress (absent 3.5), MaxPress (absent 5.0). Every kind but Internal and
//   Heater then reads MaxVoltage MaxCurrent IntR.
//
// "Engine:" keys: EngineType (engine word: Dumb WheelsDriven
//   ElectricSeriesMotor ElectricInductionMotor DieselEngine SteamEngine
//   DieselElectric DumbDE, else 0), Trans ("first:second" teeth; a value
//   that is not two pieces is reported, one piece changes nothing), then by
//   kind, kept when absent unless stated:
//   Dumb, WheelsDriven: Ftmax.
//   ElectricSeriesMotor: Volt, WindingRes (0 becomes 0.01), nmax (rpm).
//   ElectricInductionMotor: the ventilator speed becomes 1; Volt, dfic dfmax
//     p cfu cim icif Uzmax Uzh DU I0 fcfu F0 a1 Pmax Fh Ph Vh0 Vh1 Imax abed
//     edep (reals), eimclf Flat (yes/no).
//   DieselEngine: nmin nmax (rpm), nmax_cutoff (rpm, absent 0), AIM (absent
//     1), EUS (absent 0.5), EDS (absent 0.9), ShuntMode (when present switches
//     shunting on; below 1 stored as its reciprocal), IsTC (yes/no); with IsTC
//     TC_TMMax TC_CP TC_LT TC_LR TC_ULR TC_FRI TC_FRD TC_TII TC_TIO TC_TOO
//     TC_LS TC_ULS and IsRetarder (yes/no); with IsRetarder R_Place
//     (integer) R_TII R_MT R_MP R_FRI R_FRD R_MinVel.
//   DieselElectric: Ftmax, Flat (true only for "1"), Vhyp Vadd (km/h), Cr,
//     RelayType (integer), ShuntMode (only "1": shunting on, ShuntMode 0,
//     ImaxLo 1, ImaxHi 2), HeatingRPM.
//   Diesel kinds also read the cooling keys OilMinPressure OilMaxPressure
//   HeatKW HeatKV HeatKFE HeatKFS HeatKFO HeatKFO2 WaterMinTemperature
//   WaterMaxTemperature WaterFlowTemperature WaterCoolingTemperature
//   WaterShutters WaterAuxCircuit WaterAuxMinTemperature
//   WaterAuxMaxTemperature WaterAuxCoolingTemperature WaterAuxShutters
//   OilMinTemperature OilMaxTemperature WaterCoolingFanSpeed
//   HeaterMinTemperature HeaterMaxTemperature. Every kind: MotorBlowersSpeed
//   (float) for the front blowers, which the rear ones copy.
//   Speeds given in rpm and km/h are stored per second and in m/s, converted
//   once per field per load, also when the key is absent.
// "MotorParamTable:" keys, diesel engines only: minVelfullengage engageDia
//   engageMaxForce engagefriction (reals, kept).
// "Circuit:" keys, kept: CircuitRes, IminLo IminHi ImaxLo ImaxHi (integers),
//   TUHEX_Sum TUHEX_Diff TUHEX_MaxIw TUHEX_MinIw; the relays then start at
//   IminLo and ImaxLo.
// "RList:" keys: Size (integer, kept), RVent (Automatic 2, Yes 1, else 0);
//   with a ventilator RVentnmax (rpm) and RVentCutOff; then RVentMinI
//   RVentSpeed DynBrakeRes (kept).
// "DList:" keys, kept: Mmax nMmax Mnmax nmax nominalfill Mstand; an nMmax
//   equal to nmax is lowered by 1/60.
// "ffList:" key: Size (integer, kept), the same field as the "Size" of "RList:".
// "LightsList:" keys, kept: Size (integer), Wrap (yes/no), Default (integer).
//
// List rows: values separated by blanks, tabs or semicolons, read with the
// tokeniser (its comment rules hold). Each header restarts the row count; a
// faulty row is logged with its row number and skipped.
//   brake positions (after "Cntrl." or "Blending:"): position, three reals,
//     system word (Pneumatic 1, ElectroPneumatic 2, else 0); any position.
//   "MotorParamTable:" rows by engine kind, indexed by their first number
//     (0..10; 0..7 for diesel-electric rows, which also fill the shunt
//     thresholds): series motor i TorqueGain TorqueSaturation EmfGain
//     EmfSaturation [flag]; diesel i TorqueSaturation EmfGain TorqueGain
//     [flag]; diesel-electric i TorqueGain TorqueSaturation EmfGain
//     EmfSaturation StepUpLevel StepDownLevel; other kinds ignored. A flag
//     of 1 means current controlled. Indices outside the table are skipped.
//   "MotorParamTable0:" rows: i and the six motor columns, [flag].
//   "RList:" rows (65 in file order): position, resistance, circuits,
//     motors in series, current controlled (true, yes, 1), [forced shunt step].
//   "DList:" rows (the same 65 entries): position, injection level, clutch
//     mode; missing values keep the entry's; a row without values is none.
//   "ffList:" rows (33): two reals. "WWList:" rows (the same 33): four reals,
//     and optionally three more for the winding table.
//   "LightsList:" rows (17): front and rear light bits.
//
// Section keywords are tested in this order, case-sensitively, at the line's
// start: END-MPT END-RL END-DL endff END-WWL endL Param. Load: Dimensions:
// Wheels: Brake: Doors: BuffCoupl. BuffCoupl1. BuffCoupl2. TurboPos: Cntrl.
// Blending: Light: Security: Clima: Power: Engine: Switches: MotorParamTable:
// MotorParamTable0: Circuit: RList: DList: ffList: WWList: LightsList:.
// "Cntrl." and "Blending:" open the brake position list, which any other
// section line or an empty line closes; the other lists stay open until their
// end marker. Sections may repeat: a later line overwrites what it holds,
// and fields it defaults are defaulted again; values the file gives in
// thousands are converted once per field per load.

// One line through the line rules and the section dispatch; the line may be
// changed (indentation and carriage return removed).
void read_definition_line(TVehiclePhysics &vehicle, std::string &line, definition_load_context &context);
