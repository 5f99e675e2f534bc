// Time per vehicle definition load against a plain line-by-line read of the
// same 300-line file, measured in one run.

#include "foundation/config.h"
#include "physics/vehicle_physics.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int file_line_count = 300;

// Lines in the mix of a locomotive definition: sections with many keys,
// brake position and resistor rows, comments and blank lines.
const std::vector<std::string> &template_lines() {
    // There are 24 entries; neighbouring literals without a comma between them join into one long
    // line, as in the Brake entry. A comma added there would split the section and change the mix.
    static const std::vector<std::string> lines = {
        "// bench vehicle: section lines repeat, as a long definition's lists do",
        "Param. Category=train Type=bq7 M=82000 Mred=0 Vmax=125 PWR=2000 SandCap=500 HeatingP=400 LightP=2",
        "Dimensions: L=16.5 H=4.3 W=3.0 Cx=0.35 Floor=1.25",
        "Wheels: D=1.25 Dl=1.0 Dt=1.0 Tw=1.435 Axle=Bo'Bo' BearingType=Roll Ad=0.22 Bd=0.0",
        "Brake: BrakeValve=ESt3 NBpA=2 MBF=20 Size=16 TBF=60 MaxBP=3.8 BCN=4 MaxLBP=3.8 MaxASBP=1.0 BCR=0.178 "
        "BCD=0.1 BCS=0.15 BSA=1.0 BRE=1.0 BCM=4.0 BCMlo=0 BVV=100 BM=P10-Bg RM=1.0 HiPP=5.1 LoPP=3.5 Vv=1.2 "
        "MinCP=6.5 MaxCP=8.0 CompressorSpeed=0.04 CompressorPower=Main AirLeakRate=1.0",
        "BuffCoupl. CType=Screw kC=70 DmaxC=0.1 FmaxC=850 kB=40 DmaxB=0.105 FmaxB=1100 beta=0.4 AllowedFlag=15",
        "",
        "Cntrl. BrakeSystem=Pneumatic BCPN=6 BDelay1=3 BDelay2=5 BDelay3=18 BDelay4=25 BrakeDelays=GP "
        "BrakeHandle=FV4a LocBrakeHandle=FD1 ASB=Manual LocalBrake=PneumaticBrake ManualBrake=Yes "
        "DynamicBrake=Passive MCPN=28 SCPN=4 SCIM=1 AutoRelay=Optional IniCDelay=0.3 SCDelay=0.8 FSCircuit=Yes "
        "MotorBlowersStart=Automatic",
        "0 5.0 5.0 0.0 Pneumatic",
        "1 4.6 4.6 0.0 Pneumatic",
        "2 4.2 4.2 0.0 Pneumatic",
        "",
        "Doors: OpenCtrl=DriverCtrl CloseCtrl=AutomaticCtrl DoorStayOpen=4 OpenSpeed=1.0 CloseSpeed=1.0 "
        "DoorOpenMethod=Shift DoorClosureWarning=Yes",
        "Load: LoadAccepted=coal,gravel,sand LoadMinOffset=0.1,0.05 MaxLoad=58 LoadQ=t",
        "Blending: MED_Vmin=10 MED_amax=1.2 MED_EPVC=Yes",
        "",
        "Security: AwareSystem=Active,CabSignal AwareDelay=60 AwareMinSpeed=10 SoundSignalDelay=5 RadioStop=Yes",
        "Switches: Pantograph=Single Converter=Manual MotorConnectors=Both",
        "RList: Size=28 RVent=Automatic RVentnmax=1500",
        "1 12.8 1 4 1",
        "2 10.6 1 4 1",
        "3 8.9 1 4 1",
        "END-RL",
        "",
    };
    return lines;
}

// Repeats the template until the file has 300 lines: 12 full passes make 288, and the first 12
// entries fill the rest. The stream closes on return, so the file is complete before a benchmark
// opens it.
std::string write_bench_file(const std::filesystem::path &directory) {
    std::filesystem::create_directories(directory);
    // The file name has to match the type name bq7 given to the vehicle in definition_load, which
    // passes only the directory to the loader. Binary mode keeps each line end a single character.
    std::ofstream out(directory / "bq7.fiz", std::ios::binary);
    const auto &lines = template_lines();
    for (int i = 0; i < file_line_count; ++i) {
        out << lines[static_cast<std::size_t>(i) % lines.size()] << '\n';
    }
    return (directory / "bq7.fiz").string();
}

// The baseline opens the file anew in each iteration, so opening counts as part of the read. The
// line buffer lives outside the loop and keeps its capacity. The character sum only gives the
// compiler a result it cannot drop.
void plain_line_read(benchmark::State &state, const std::string &path) {
    std::string line;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::size_t characters = 0;
        while (std::getline(in, line)) {
            characters += line.size();
        }
        benchmark::DoNotOptimize(characters);
    }
}

// One vehicle is loaded over and over, so its construction stays out of the timing.
void definition_load(benchmark::State &state, const std::string &directory) {
    TVehiclePhysics vehicle(0.0, "bq7", "bench", 1);
    for (auto _ : state) {
        // The load list grows with every "Load:" line; start each load from the same record.
        vehicle.LoadAccepted.clear();
        const bool loaded = vehicle.LoadDefinitionFile(directory);
        benchmark::DoNotOptimize(loaded);
    }
}

// Prints the usual console table and also keeps the time per iteration of each benchmark, so main
// can compare the two after the run.
class time_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            // Skips aggregate rows such as mean or median, and runs without iterations, which
            // would divide by zero. With repetitions the last one overwrites the earlier ones.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // The accumulated time is in seconds over all iterations: 0.5 s over 1000
                // iterations is stored as 0.0005.
                seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Global.debug_log = 0;

    // The process id keeps runs going on at the same time out of each other's folder.
    const auto directory =
        std::filesystem::temp_directory_path() / ("vk38-bench-fiz-" + std::to_string(::getpid()));
    const std::string path = write_bench_file(directory);
    // The loader gets the directory as text with its closing slash.
    const std::string directory_text = directory.string() + "/";

    benchmark::RegisterBenchmark("plain_line_read", plain_line_read, path)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("definition_load", definition_load, directory_text)->Unit(benchmark::kMicrosecond);

    time_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Removed only after the runs, since each iteration reads the file again.
    std::filesystem::remove_all(directory);

    // Looking up a name that did not run, for example because of a filter, inserts 0.0. The test
    // below then leaves out the summary and the division.
    const double read_s = reporter.seconds["plain_line_read"];
    const double load_s = reporter.seconds["definition_load"];
    if (read_s > 0.0 && load_s > 0.0) {
        std::printf("%d-line definition: load %.1f us, plain line read %.1f us, load / plain read = %.1f\n",
                    file_line_count, load_s * 1e6, read_s * 1e6, load_s / read_s);
    }
    return 0;
}
