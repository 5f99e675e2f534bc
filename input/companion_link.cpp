/*
 * Answers the companion program's records and builds the records sent back to it, all through one
 * shared socket. poll drains the socket into one buffer and passes each accepted record to
 * handle_message, which checks the eight header bytes and picks a handler by the payload's shape.
 * A handler reads its record to the end before it logs or touches the world, so a malformed record
 * changes nothing. The send functions build a record in a local byte_writer and give it to the
 * socket. open or open_in has to succeed before records flow; until then poll returns at once.
 */
#include "input/companion_link.h"

#include "ai/auto_driver.h"
#include "events/control_events.h"
#include "events/event_scheduler.h"
#include "events/scenery_events.h"
#include "foundation/byte_cursor.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "input/companion_socket.h"
#include "physics/vehicle_physics.h"
#include "simulation/item_tables.h"
#include "simulation/world_state.h"
#include "track/isolated.h"
#include "track/track_registry.h"
#include "vehicle/dynamic_object.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace companion_link {
namespace {

// "VK38" read as a little-endian word.
constexpr std::uint32_t magic = 'V' | 'K' << 8 | '3' << 16 | std::uint32_t('8') << 24;
// Four bytes of magic and four of code; record_reader skips this many to reach the payload.
constexpr std::size_t header_size = 8;
// The longest valid incoming record is code 3 with two texts of 255 bytes
// (530 bytes); anything that does not fit is refused by the socket.
constexpr std::size_t incoming_limit = 1024;
// The command source an AI driver is told for the companion's commands.
constexpr int command_source_companion = 11;

// The one socket behind the whole namespace, so opening a second folder closes the first link.
companion_socket Socket;
// Each receive overwrites this buffer, so a span into it holds only until the next one. The
// handlers copy texts into strings of their own before they act.
std::array<std::uint8_t, incoming_limit> Incoming;

// Keeps a double cast to float finite.
float to_f32(double value) {
    // NaN and the infinities go out as 0, since a clamp does not make a NaN finite.
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    // Converting a double beyond float's range is undefined, so 1e300 is first brought down to
    // FLT_MAX.
    return static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

// Only the low eight bits are kept; a caller with a larger value has to limit it first, as
// write_counted does.
void write_u8(byte_writer &out, unsigned value) {
    const auto byte = static_cast<std::uint8_t>(value);
    out.write_bytes(&byte, 1);
}

void write_header(byte_writer &out, int code) {
    out.write_u32(magic);
    out.write_i32(code);
}

// Takes n + 2 bytes: the length, the characters and a NUL that the length does not count. The
// length has to fit one byte, so a text of 300 characters is cut to 255 and takes 257 bytes.
void write_counted(byte_writer &out, const std::string &text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    write_u8(out, static_cast<unsigned>(n));
    out.write_bytes(text.data(), n);
    write_u8(out, 0);
}

// A field of fixed width: at most width - 1 characters, NUL-padded.
void write_fixed(byte_writer &out, const std::string &text, std::size_t width) {
    // The width must be at least 1, or width - 1 wraps around. With width 16 a name of 20
    // characters keeps 15 and gets one NUL, while "none" gets twelve.
    const std::size_t n = std::min(text.size(), width - 1);
    out.write_bytes(text.data(), n);
    out.write_zeros(width - n);
}

// The result is dropped: a record without a listening peer is simply lost, and the callers' "sent"
// log lines are written all the same.
void send(const byte_writer &out) {
    send_window_message(companion_name, out.bytes());
}

// Peer texts reach the log with their control characters replaced, so a name
// cannot forge or break log lines.
std::string printable(std::string text) {
    for (char &c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = '?';
        }
    }
    return text;
}

// Cleans the subject itself, unlike log_received, whose callers pass peer texts through printable
// first.
void log_sent(int code, const std::string &subject) {
    write_log(local_time_text() + " " + std::to_string(code) + " " + printable(subject) + " sent",
              log_category::general);
}

// The subject brings its own leading space, so an unknown code with an empty subject leaves no
// double gap in the line.
void log_received(int code, const std::string &subject) {
    write_log(local_time_text() + " " + std::to_string(code) + subject + " rcvd", log_category::general);
}

void refuse(int code, const std::string &reason) {
    write_error_log("Bad companion message: code " + std::to_string(code) + ": " + reason);
}

// Reads the fields of an incoming record after its code; every read checks
// the bytes that remain.
class record_reader {
public:
    // The record must hold at least the header; handle_message has read those eight bytes before
    // it makes a reader.
    explicit record_reader(std::span<const std::uint8_t> record) : record_(record), cursor_(record) {
        cursor_.skip(header_size);
    }

    // Reads one length byte n, n characters and the closing byte. For "abc" the length is 3 and
    // five bytes must remain; an empty text still takes two.
    bool counted(std::string &text) {
        const std::size_t at = cursor_.position();
        // The test for an empty rest has to come first, because the second one reads the length
        // byte at the current position.
        if (cursor_.remaining() == 0 || cursor_.remaining() < std::size_t(record_[at]) + 2) {
            return false;
        }
        text.assign(reinterpret_cast<const char *>(record_.data() + at + 1), record_[at]);
        // text.size() is now the length byte's value, so this steps over the length, the
        // characters and the closing byte.
        return cursor_.skip(text.size() + 2);
    }
    bool u8(unsigned &value) {
        if (cursor_.remaining() == 0) {
            return false;
        }
        value = record_[cursor_.position()];
        return cursor_.skip(1);
    }
    bool i32(std::int32_t &value) { return cursor_.read_i32(value); }
    bool f32(float &value) { return cursor_.read_f32(value); }
    bool skip(std::size_t count) { return cursor_.skip(count); }
    // Every byte read: a longer record is refused like a short one.
    bool at_end() const { return cursor_.remaining() == 0; }

private:
    std::span<const std::uint8_t> record_;
    byte_cursor cursor_;
};

// A name beginning with "*" stands for the user's vehicle.
TDynamicObject *vehicle_named(const std::string &name) {
    // Only the first character counts: whatever follows the "*" is ignored and the user's vehicle
    // is looked up by its configured name.
    return simulation::Vehicles.find_by_name(name.starts_with('*') ? Global.human_ctrl_vehicle : name);
}

// The events a companion may launch: the multiple and light events, and any
// event whose name others share.
bool launchable(basic_event *event) {
    // The event must not be null, since the last test reads through it; handle_named checks that
    // before it calls.
    return dynamic_cast<multi_event *>(event) != nullptr || dynamic_cast<lights_event *>(event) != nullptr ||
           event->next_same_name != nullptr;
}

// Gives the same bits to the vehicle and to everything coupled to it, walking the couplings in
// both directions. Each walk ends at a free end, on coming back to the starting vehicle, or after
// as many steps as the table has vehicles. In a closed ring the first walk reaches every vehicle
// and the second sets the same bits again.
void apply_faults(TDynamicObject &vehicle, int bits) {
    vehicle.SetRemoteFaults(bits);
    // Bounded by the table: couplings that loop cannot hold the walk.
    const std::size_t limit = simulation::Vehicles.size();
    std::size_t steps = 0;
    for (TDynamicObject *v = vehicle.NextVehicle(); v != nullptr && v != &vehicle && steps < limit;
         v = v->NextVehicle(), ++steps) {
        v->SetRemoteFaults(bits);
    }
    // Counted afresh, so a long first walk does not shorten the second.
    steps = 0;
    for (TDynamicObject *v = vehicle.PrevVehicle(); v != nullptr && v != &vehicle && steps < limit;
         v = v->PrevVehicle(), ++steps) {
        v->SetRemoteFaults(bits);
    }
}

// The handlers get a reader placed after the code; each checks its record whole
// before it logs or acts.
void handle_named(int code, record_reader &in) {
    // Outside multiplayer code 6 is dropped before it is parsed, so it leaves neither a receipt
    // nor a refusal in the log. Code 2 makes the same test only after its receipt is logged.
    if (code == 6 && Global.multiplayer <= 0) {
        return;
    }
    std::string name;
    if (!in.counted(name) || !in.at_end()) {
        refuse(code, "the counted text does not end the record");
        return;
    }
    log_received(code, " " + printable(name));
    switch (code) {
    case 2:
        if (Global.multiplayer > 0) {
            // An unknown name, or an event of a kind the companion may not launch, is passed over
            // after the receipt is logged.
            if (basic_event *event = Events.event_by_name(name); event != nullptr && launchable(event)) {
                Events.schedule(event, nullptr, 0.0);
            }
        }
        break;
    case 4:
        // Only a known track without vehicles is answered; for an occupied or unknown one the
        // companion hears nothing.
        if (const TTrack *track = track_registry.find(name); track != nullptr && track->TrackVehicles.empty()) {
            send_name_message(name, 4);
        }
        break;
    case 6:
        // An empty name asks for the names of the vehicles, any other for the full state of one
        // vehicle.
        if (name.empty()) {
            simulation::Vehicles.send_vehicle_names(false);
        } else if (const TDynamicObject *vehicle = vehicle_named(name); vehicle != nullptr) {
            send_vehicle_state(*vehicle);
        }
        break;
    case 10:
        TIsolated::ReportState(name);
        break;
    }
}

// The payload is two floats, the command and the vehicle's name. The reads are chained in that
// order and stop at the first failure, so they must follow the record's layout.
void handle_command(record_reader &in) {
    if (Global.multiplayer <= 0) {
        return;
    }
    float value1 = 0.0f;
    float value2 = 0.0f;
    std::string command;
    std::string vehicle_name;
    if (!in.f32(value1) || !in.f32(value2) || !in.counted(command) || !in.counted(vehicle_name) || !in.at_end()) {
        refuse(3, "the values and the two counted texts do not fill the record");
        return;
    }
    // A NaN or infinity is stopped here, before it can reach the driver.
    if (!std::isfinite(value1) || !std::isfinite(value2)) {
        refuse(3, "a value is not finite");
        return;
    }
    log_received(3, " " + printable(vehicle_name));
    // The name goes to the table as it came; the "*" form that vehicle_named resolves is not
    // applied to commands.
    TDynamicObject *vehicle = simulation::Vehicles.find_by_name(vehicle_name);
    if (vehicle == nullptr || vehicle->Driver == nullptr) {
        return;
    }
    // The driver gets the command's bytes unchanged; only the logged copy has its control
    // characters replaced.
    vehicle->Driver->HandleCommand(command, value1, value2, nullptr, command_source_companion);
    write_log("AI command: " + printable(command), log_category::general);
}

void handle_params(record_reader &in) {
    std::int32_t flags = 0;
    float value = 0.0f;
    // The skipped four bytes lie where send_status puts the day fraction, so both directions of
    // code 5 share one layout: 8 header bytes, then 4 + 4 + 4, which makes 20.
    if (!in.i32(flags) || !in.skip(4) || !in.f32(value) || !in.at_end()) {
        refuse(5, "the record is not 20 bytes");
        return;
    }
    if (!std::isfinite(value)) {
        refuse(5, "the value is not finite");
        return;
    }
    log_received(5, " params " + std::to_string(flags));
    // Only the bit of value 2 has an effect; with other flags the record is logged and nothing
    // changes.
    if ((flags & 2) != 0) {
        // Truncated toward zero like the integer it becomes; kept in int range first.
        const double truncated = std::trunc(std::clamp(double(value), double(INT_MIN), double(INT_MAX)));
        // Goes through a signed integer because converting a negative double straight to unsigned
        // is undefined. 3.7 sets flags 3, and -1 sets all 32 bits.
        Global.pause_flags = static_cast<std::uint32_t>(static_cast<std::int32_t>(truncated));
    }
}

void handle_faults(record_reader &in) {
    unsigned bits = 0;
    std::string name;
    if (!in.u8(bits) || !in.counted(name) || !in.at_end()) {
        refuse(13, "the fault bits and the counted name do not fill the record");
        return;
    }
    log_received(13, " " + printable(name));
    // An empty name picks no vehicle, so there is no reply either.
    if (name.empty()) {
        return;
    }
    TDynamicObject *vehicle = vehicle_named(name);
    if (vehicle == nullptr) {
        return;
    }
    apply_faults(*vehicle, static_cast<int>(bits));
    // The reply carries the vehicle's own name, so a request for "*" learns which vehicle was
    // meant. The bits are read back from the physics after the change, and are 0 without physics.
    send_fault_reply(vehicle->Name, vehicle->Physics != nullptr ? vehicle->Physics->RemoteFaults : 0);
}

// Codes without a payload.
void handle_request(int code, record_reader &in) {
    // These codes are complete with the header, so a ninth byte already makes the record invalid.
    if (!in.at_end()) {
        refuse(code, "the record carries bytes past its code");
        return;
    }
    switch (code) {
    case 0:
        log_received(0, " version");
        send_name_message(Global.version, 0);
        break;
    case 1:
        log_received(1, " scenery");
        send_name_message(Global.scenery_file, 1);
        break;
    case 8:
        log_received(8, " all busy track");
        track_registry.report_occupied();
        break;
    case 9:
        log_received(9, " all busy isolated");
        TIsolated::ReportAll();
        break;
    case 12:
        log_received(12, " obsadzone");
        send_consist_list();
        break;
    }
}

} // namespace

bool open() {
    const std::string folder = companion_socket::runtime_folder(std::getenv("XDG_RUNTIME_DIR"), "/tmp");
    // An empty folder means that runtime_folder has already logged the reason.
    return !folder.empty() && open_in(folder);
}

bool open_in(const std::string &folder) {
    return Socket.open(folder, simulator_name, companion_name);
}

void close() {
    Socket.close();
}

bool is_open() {
    return Socket.is_open();
}

void poll() {
    // While the world is not ready nothing is taken from the socket, so waiting records stay
    // queued there.
    if (!Socket.is_open() || !simulation::World.ready) {
        return;
    }
    // The bound keeps a peer that sends without pause from holding the main thread. Refused
    // datagrams count toward it too, and the loop goes on past them to the next.
    for (int i = 0; i < records_per_poll; ++i) {
        std::size_t size = 0;
        const auto result = Socket.receive(Incoming, size);
        if (result == companion_socket::receive_result::nothing) {
            break;
        }
        if (result == companion_socket::receive_result::record) {
            handle_message(std::span<const std::uint8_t>(Incoming.data(), size));
        }
    }
}

bool send_window_message(const std::string &window_name, std::span<const std::uint8_t> record) {
    return Socket.send(window_name, record);
}

void send_name_message(const std::string &name, int code) {
    // The sink comes before the socket and hears the message even when the link is closed.
    if (name_message_sink) {
        name_message_sink(name, code);
    }
    byte_writer out;
    write_header(out, code);
    write_counted(out, name);
    send(out);
    log_sent(code, name);
}

void send_event_message(const std::string &event_name, const std::string &text) {
    byte_writer out;
    write_header(out, 2);
    write_counted(out, event_name);
    write_counted(out, text);
    send(out);
    log_sent(2, event_name);
}

void send_status(int code, int value) {
    byte_writer out;
    write_header(out, code);
    out.write_i32(value);
    // Other codes end after the value, at 12 bytes; code 5 adds eight more. An angle of 180
    // degrees goes out as 0.5.
    if (code == 5) {
        out.write_f32(to_f32(Global.day_angle_deg / 360.0));
        out.write_i32(static_cast<std::int32_t>(Global.pause_flags));
    }
    send(out);
}

// The fields are found by position alone, so their order and widths are the format. The fixed part
// is 136 bytes and the counted name adds n + 2, which gives the 138 + n reserved for.
void send_vehicle_state(const TDynamicObject &vehicle) {
    byte_writer out;
    out.reserve(138 + 255);
    write_header(out, 7);
    out.write_i32(32);
    out.write_f32(to_f32(Global.day_angle_deg / 360.0));
    // Without physics the record begun above is discarded and nothing is sent.
    if (vehicle.Physics == nullptr) {
        return;
    }
    const TVehiclePhysics &p = *vehicle.Physics;
    out.write_f32(to_f32(p.Location.x));
    out.write_f32(to_f32(p.Location.y));
    out.write_f32(to_f32(p.Location.z));
    out.write_f32(to_f32(p.Velocity));
    // Diameter times pi is the wheel's circumference, so this is the speed at the wheel's rim,
    // which can differ from Velocity when the wheels slip.
    out.write_f32(to_f32(p.D * p.WheelRevs * std::numbers::pi));
    out.write_f32(0.0f);
    out.write_f32(to_f32(p.Acceleration));
    out.write_f32(to_f32(p.LateralAcceleration));
    out.write_f32(to_f32(p.VerticalAcceleration));
    out.write_f32(to_f32(p.Odometer));
    out.write_f32(to_f32(p.PipePressure));
    out.write_f32(to_f32(p.FeedPipePressure));
    out.write_f32(to_f32(p.BrakeCylinderPressure));
    out.write_f32(to_f32(p.MainReservoirPressure));
    out.write_f32(to_f32(p.TotalCurrent));
    out.write_i32(p.MainControllerStep);
    out.write_i32(p.SecondControllerStep);
    out.write_i32(p.ResistorStep);
    out.write_i32(p.ShuntStep);
    out.write_i32(p.ShuntStep);
    // Each state has a bit of its own: a closed main switch with a running converter, and nothing
    // else set, gives 0x0A.
    const int flags = (p.DepartureSignal ? 0x80 : 0) | (p.OverloadTripped ? 0x40 : 0) | (p.RightDoorsOpen ? 0x20 : 0) |
                      (p.LeftDoorsOpen ? 0x10 : 0) | (p.MainSwitchClosed ? 0x08 : 0) |
                      (p.CompressorRunning ? 0x04 : 0) | (p.ConverterRunning ? 0x02 : 0) |
                      (p.DynamicBrakeActive ? 0x01 : 0);
    out.write_i32(flags);
    for (std::size_t i = 0; i < 4; ++i) {
        // -2 marks a pantograph the vehicle does not have, -1 one without a wire. Two pantographs,
        // only the first under a wire at 5.5, give 5.5, -1, -2, -2.
        float height = -2.0f;
        if (i < vehicle.Pantographs.size()) {
            const TPantographShape &shape = vehicle.Pantographs[i];
            // The wire search leaves the largest double while it finds no wire.
            height = shape.Wire != nullptr && std::abs(shape.WireHeight) < 1.0e6 ? to_f32(shape.WireHeight) : -1.0f;
        }
        out.write_f32(height);
    }
    for (int selector = 1; selector <= 3; ++selector) {
        out.write_f32(to_f32(p.CurrentReadout(selector)));
    }
    out.write_i32(p.WarningSignal);
    out.write_f32(to_f32(p.RunningSupply.Voltage));
    write_counted(out, vehicle.Name);
    send(out);
    log_sent(7, vehicle.Name);
}

// The record has a constant length: an entry is 16 + 12 + 4 + 16 + 16 = 64 bytes, and 8 + 31 * 64
// = 1992. Changing a width here means changing consist_list_size as well.
void send_consist_list() {
    byte_writer out;
    out.reserve(consist_list_size);
    write_header(out, 12);
    int filled = 0;
    for (const auto &vehicle : simulation::Vehicles) {
        if (filled == consist_list_entries) {
            break;
        }
        // Skipped vehicles use up no entry, so the listed ones stand together at the front.
        if (vehicle == nullptr || vehicle->Driver == nullptr || !vehicle->Driver->AIControlled) {
            continue;
        }
        const TTrack *track = vehicle->Axles[0].Track;
        write_fixed(out, vehicle->Name, 16);
        out.write_f32(to_f32(vehicle->Position.x));
        out.write_f32(to_f32(vehicle->Position.y));
        out.write_f32(to_f32(vehicle->Position.z));
        out.write_i32(vehicle->Driver->ReleasedMark);
        write_fixed(out, track != nullptr ? track->ReportedCircuitName() : std::string("none"), 16);
        write_fixed(out, vehicle->Driver->TimetableName(), 16);
        ++filled;
    }
    // Continues from the count reached above: with five vehicles listed, 26 filler entries follow.
    for (; filled < consist_list_entries; ++filled) {
        write_fixed(out, "none", 16);
        out.write_f32(1.0f);
        out.write_f32(2.0f);
        out.write_f32(3.0f);
        out.write_i32(0);
        write_fixed(out, "none", 16);
        write_fixed(out, "none", 16);
    }
    send(out);
    write_log(local_time_text() + " 12 obsadzone sent", log_category::general);
}

void send_fault_reply(const std::string &vehicle_name, int fault_bits) {
    byte_writer out;
    write_header(out, 13);
    // Only the low eight bits fit the field, so 0x105 would go out as 0x05.
    write_u8(out, static_cast<unsigned>(fault_bits));
    write_counted(out, vehicle_name);
    send(out);
    log_sent(13, vehicle_name);
}

void handle_message(std::span<const std::uint8_t> record) {
    byte_cursor cursor(record);
    std::uint32_t found_magic = 0;
    std::int32_t code = 0;
    // Checks the length and reads the header in one go; a record of fewer than eight bytes ends
    // here, whatever it holds.
    if (!cursor.read_u32(found_magic) || !cursor.read_i32(code)) {
        write_error_log("Bad companion message: a record of " + std::to_string(record.size()) + " bytes");
        return;
    }
    if (found_magic != magic) {
        write_error_log("Bad companion message: wrong magic");
        return;
    }
    // Starts over on the whole record and skips the header itself, so the cursor above is not
    // shared with the handlers.
    record_reader in(record);
    switch (code) {
    case 0:
    case 1:
    case 8:
    case 9:
    case 12:
        handle_request(code, in);
        break;
    case 2:
    case 4:
    case 6:
    case 10:
        handle_named(code, in);
        break;
    case 3:
        handle_command(in);
        break;
    case 5:
        handle_params(in);
        break;
    case 13:
        handle_faults(in);
        break;
    // An unknown code is noted as received, not as an error, and its payload is not looked at.
    default:
        log_received(code, "");
        break;
    }
}

} // namespace companion_link
