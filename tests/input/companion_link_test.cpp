// The companion link against a test companion bound in a temporary runtime
// folder, on a scenario read from text: named tracks, an isolated circuit, a
// multiple event and an AI consist.
#include "input/companion_link.h"

#include "ai/auto_driver.h"
#include "input/companion_socket.h"
#include "physics/vehicle_physics.h"
#include "tests/input/input_test_support.h"
#include "tests/simulation/scenario_test_support.h"

#include <gmock/gmock.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vk38::test {
namespace {

using bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Little-endian record building, the companion's side.
struct record {
    bytes b;
    // A record opens with eight bytes, the magic and then the code, so a payload starts at offset
    // 8. The default magic goes out low byte first as 56 4B 33 38, the letters "VK38". Tests pass
    // another magic to build a record the simulator must refuse.
    explicit record(int code, std::uint32_t magic = 0x3833'4B56) {
        u32(magic);
        u32(static_cast<std::uint32_t>(code));
    }
    record &u8(unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    record &u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            // Shifting out the low byte first fixes the byte order whatever the host's own is: 7
            // becomes 07 00 00 00.
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    record &f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    // A text is a length byte, the characters and a closing zero that the length does not count:
    // "t2" becomes 02 74 32 00. The length byte keeps the low eight bits of the size, so a text
    // here must stay under 256 characters.
    record &text(const std::string &t) {
        u8(static_cast<unsigned>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return u8(0);
    }
};

// The whole record is 8 + 1 + n + 1 bytes for a name of n characters, 12 for "t2". Requests and
// expected answers are both built with it, so comparing them checks every byte.
bytes named(int code, const std::string &name) {
    return record(code).text(name).b;
}

// Reads from the highest byte down, each shift making room for the next lower one. The checked
// at() throws when the record is too short, so a cut answer fails the test instead of reading past
// its end.
std::uint32_t u32_at(const bytes &r, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | r.at(at + static_cast<std::size_t>(i));
    }
    return v;
}
float f32_at(const bytes &r, std::size_t at) {
    return std::bit_cast<float>(u32_at(r, at));
}
// Takes 15 characters and cuts them at the first zero through c_str(), so a padded "c1" comes back
// as "c1" and a name that fills all 15 still ends properly. The offset is not checked against the
// record, so callers assert the record's size first.
std::string fixed_at(const bytes &r, std::size_t at) {
    return std::string(reinterpret_cast<const char *>(r.data() + at), 15).c_str();
}

// The companion program's socket "TVK38SRK" beside the simulator's.
class test_companion {
public:
    // The socket is non-blocking so that send() can report a full queue and take() can end on an
    // empty one. As datagrams keep their boundaries, one send is one record.
    explicit test_companion(const std::string &folder) : folder_(folder) {
        descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        // Binding to the companion's own name gives the simulator an address to answer to.
        const sockaddr_un own = address(companion_link::companion_name);
        ::bind(descriptor_, reinterpret_cast<const sockaddr *>(&own), sizeof(own));
    }
    // Closing a bound Unix socket leaves its file in the folder, so the file is removed
    // separately.
    ~test_companion() {
        ::close(descriptor_);
        ::unlink((folder_ + "/" + companion_link::companion_name).c_str());
    }
    // False when the simulator's queue is full.
    bool send(const bytes &r) {
        const sockaddr_un to = address(companion_link::simulator_name);
        return ::sendto(descriptor_, r.data(), r.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) ==
               static_cast<ssize_t>(r.size());
    }
    // With the user id the kernel is told (only root may name another).
    bool send_as(const bytes &r, uid_t uid) {
        const sockaddr_un to = address(companion_link::simulator_name);
        iovec part{const_cast<std::uint8_t *>(r.data()), r.size()};
        // The buffer is read through cmsghdr pointers and so needs that type's alignment.
        // CMSG_SPACE counts the padding after the data, which the buffer must hold, while the
        // header's own length below uses CMSG_LEN, which leaves it out.
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(ucred))]{};
        msghdr message{};
        message.msg_name = const_cast<sockaddr_un *>(&to);
        message.msg_namelen = sizeof(to);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_CREDENTIALS;
        header->cmsg_len = CMSG_LEN(sizeof(ucred));
        // The process and group ids are the real ones, so the user id is the one thing that
        // differs from an ordinary send.
        const ucred credentials{::getpid(), uid, ::getgid()};
        std::memcpy(CMSG_DATA(header), &credentials, sizeof(credentials));
        return ::sendmsg(descriptor_, &message, 0) == static_cast<ssize_t>(r.size());
    }
    // Empties the queue and returns the records in the order they arrived. The loop ends when recv
    // gives -1, as it does on an empty non-blocking socket. The buffer must hold the longest
    // answer, or the kernel cuts the datagram; the consist list's 31 entries end at 8 + 64 * 31 =
    // 1992 bytes.
    std::vector<bytes> take() {
        std::vector<bytes> all;
        std::uint8_t buffer[4096];
        for (ssize_t n; (n = ::recv(descriptor_, buffer, sizeof(buffer), 0)) >= 0;) {
            all.emplace_back(buffer, buffer + n);
        }
        return all;
    }

private:
    sockaddr_un address(const char *name) const {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copying one byte less than the zeroed field leaves a closing zero even when the path is
        // too long.
        std::strncpy(a.sun_path, (folder_ + "/" + name).c_str(), sizeof(a.sun_path) - 1);
        return a;
    }
    std::string folder_;
    int descriptor_ = -1;
};

// Writes one track entry running along z from z0 to z1. The extra words land just before
// "endtrack", so they must end with a space, as "isolated c1 " does.
std::string straight(const std::string &name, double z0, double z1, const std::string &extra = "") {
    return "node -1 0 " + name + " track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 0 0 " +
           std::to_string(z0) + " 0 0 0 0 0 0 0 0 0 " + std::to_string(z1) + " 0 0 " + extra + "endtrack\n";
}

// Gives a trainset of one vehicle, which takes the trainset's name and a head driver, so each call
// adds one AI vehicle at the given offset along the track.
std::string locomotive_trainset(const std::string &name, const std::string &track, double offset) {
    return "trainset " + name + " " + track + " " + std::to_string(offset) + " 0\n" + "node -1 0 " + name +
           " dynamic velmora/ve30 none ve30 -1 headdriver 0 0 enddynamic\nendtrainset\n";
}

// Compares line ends, so whatever comes before the suffix does not matter. The suffixes start with
// a space to keep the code whole: " 4 t2 rcvd" does not match a line ending in "14 t2 rcvd".
bool logged_with_suffix(const std::string &suffix) {
    for (const std::string &line : recent_log_lines()) {
        if (line.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

// The trainset stands at 200 on t1, which makes t1 and its circuit c1 occupied, while t2 stays
// free. The event m1 launches u1, an update event. Of the three vehicles tr1-a alone has a driver,
// so it is the one that takes commands and fills the consist list.
const std::string scenario_text =
    straight("t1", 0, 400, "isolated c1 ") + straight("t2", 400, 800) +
    "node -1 0 cell1 memcell 0 0 500 text 0 0 none endmemcell\n"
    "event m1 multiple 0 none u1 endevent\n"
    "event u1 updatevalues 0 cell1 moved 1 2 endevent\n"
    "trainset tr1 t1 200 0\n"
    "node -1 0 tr1-a dynamic velmora/ve30 none ve30 -1 headdriver 3 0 enddynamic\n"
    "node -1 0 tr1-b dynamic velmora/gk27 none gk27 -1 nobody 3 0 enddynamic\n"
    "node -1 0 tr1-c dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\n"
    "endtrainset\n";

class CompanionLinkTest : public ScenarioTest {
protected:
    // The simulator's end is opened first and the companion's is bound beside it in the same
    // folder; each finds the other by file name alone.
    void SetUp() override {
        ScenarioTest::SetUp();
        // Socket paths hold 107 bytes: the test's own folder is too long for one.
        char folder[] = "/tmp/vk38-test-XXXXXX";
        // mkdtemp writes the generated name over the X's, so the template has to be a writable
        // array. The folder it makes has mode 0700.
        ASSERT_NE(::mkdtemp(folder), nullptr);
        runtime = folder;
        ASSERT_TRUE(companion_link::open_in(runtime));
        companion = std::make_unique<test_companion>(runtime);
    }
    void TearDown() override {
        // The companion goes first, while its folder still exists for it to unlink its file in.
        // Both sockets are closed before the folder is removed, and the world is marked not ready
        // again because that flag outlives the test.
        companion.reset();
        companion_link::close();
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
        simulation::World.ready = false;
        ScenarioTest::TearDown();
    }
    void load_scenario(const std::string &text = scenario_text) {
        ASSERT_TRUE(load_text(text));
        // Until the world is ready a poll leaves records waiting, so without this line every
        // exchange would come back empty.
        simulation::World.ready = true;
        // The state request "*" is answered with the vehicle named here.
        Global.human_ctrl_vehicle = "tr1-a";
    }
    // Sends the records, lets the simulator take them and returns its answers.
    std::vector<bytes> exchange(const std::vector<bytes> &records) {
        // Everything runs on one thread: the records wait in the simulator's socket queue, one
        // poll handles them, and the answers wait in the companion's queue until taken. The list
        // must therefore fit in the queue, which the check on each send confirms.
        for (const bytes &r : records) {
            EXPECT_TRUE(companion->send(r));
        }
        companion_link::poll();
        return companion->take();
    }
    std::vector<bytes> exchange(const bytes &r) { return exchange(std::vector<bytes>{r}); }

    std::string runtime;
    std::unique_ptr<test_companion> companion;
};

TEST_F(CompanionLinkTest, VersionScenarioAndTrackAnswersAreByteExact) {
    load_scenario();
    Global.version = "24.6-vk38";
    Global.scenery_file = "t.scn";
    EXPECT_THAT(exchange(record(0).b), ElementsAre(named(0, "24.6-vk38")));
    EXPECT_THAT(exchange(record(1).b), ElementsAre(named(1, "t.scn")));
    EXPECT_THAT(exchange(named(4, "t2")), ElementsAre(named(4, "t2"))) << "a free track";
    EXPECT_TRUE(exchange(named(4, "t1")).empty()) << "an occupied track gives no answer";
    EXPECT_TRUE(exchange(named(4, "nowhere")).empty());
    // Code 8 asks for the occupied tracks, so t2 is missing from the answer.
    EXPECT_THAT(exchange(record(8).b), ElementsAre(named(8, "t1")));
    // In the answers code 11 marks an occupied circuit and code 10 a free one. The full listing
    // closes with a code 10 record named "none".
    EXPECT_THAT(exchange(record(9).b), ElementsAre(named(11, "c1"), named(10, "none")));
    EXPECT_THAT(exchange(named(10, "c1")), ElementsAre(named(11, "c1")));
    // A circuit that the scenario does not have is answered as free, under the name asked for,
    // unlike an unknown track, which gets no answer.
    EXPECT_THAT(exchange(named(10, "c9")), ElementsAre(named(10, "c9")));
    EXPECT_TRUE(logged_with_suffix(" 0 version rcvd"));
    EXPECT_TRUE(logged_with_suffix(" 4 t2 rcvd"));
    EXPECT_TRUE(logged_with_suffix(" 9 all busy isolated rcvd"));
    EXPECT_TRUE(logged_with_suffix(" 4 t2 sent"));
}

TEST_F(CompanionLinkTest, EventsAreQueuedOnlyWithMultiplayerAndOnlyOfLaunchableKinds) {
    load_scenario();
    ASSERT_EQ(Events.queue_size(), 0u);
    exchange(named(2, "m1"));
    EXPECT_EQ(Events.queue_size(), 0u) << "logged only";
    EXPECT_TRUE(logged_with_suffix(" 2 m1 rcvd"));
    Global.multiplayer = 1;
    exchange(named(2, "u1"));
    EXPECT_EQ(Events.queue_size(), 0u) << "an update event with a name of its own is not the companion's";
    exchange(named(2, "m1"));
    EXPECT_EQ(Events.queue_size(), 1u);
    // No event update runs in between, so the head is still m1 itself and not the u1 it would
    // launch.
    EXPECT_EQ(Events.queue_head(), Events.event_by_name("m1"));
}

TEST_F(CompanionLinkTest, ACommandReachesTheAiDriverOnlyWithMultiplayer) {
    load_scenario();
    TAutoDriver *driver = simulation::Vehicles.find("tr1-a")->Driver.get();
    ASSERT_NE(driver, nullptr);
    // The bit is cleared first, so finding it set later can come from the command alone.
    driver->DriveFlags &= ~drive_flags::stopped;
    // The two numbers come before the command and the vehicle's name. With both at zero,
    // SetVelocity tells the driver to stop, which the stopped bit then shows.
    const bytes command = record(3).f32(0.0f).f32(0.0f).text("SetVelocity").text("tr1-a").b;
    exchange(command);
    EXPECT_EQ(driver->DriveFlags & drive_flags::stopped, 0u);
    EXPECT_FALSE(logged_with_suffix(" 3 tr1-a rcvd")) << "neither logged nor acted on";
    Global.multiplayer = 1;
    exchange(command);
    EXPECT_NE(driver->DriveFlags & drive_flags::stopped, 0u);
    EXPECT_TRUE(logged_with_suffix(" 3 tr1-a rcvd"));
    EXPECT_TRUE(logged("AI command: SetVelocity"));
    // Length, texts and vehicle are all valid here, so the NaN is the sole ground for refusal. The
    // count stays at the one command accepted above.
    exchange(record(3).f32(NAN).f32(0.0f).text("SetVelocity").text("tr1-a").b);
    EXPECT_EQ(lines_logged_starting("AI command: "), 1) << "a non-finite value refuses the record";
}

TEST_F(CompanionLinkTest, PauseFlagsChangeOnlyWithBitOneAndFlagsTwoWithZeroClearThemAll) {
    load_scenario();
    // Three separate bits, 7 in all, stand for three reasons to be paused at once, so clearing
    // just one of them would be noticed.
    Global.pause_flags = 1 | 2 | 4;
    // The record carries the flags, one further word and the value. The middle word is filled with
    // an odd pattern to show that the results do not depend on it.
    const auto params = [](int flags, float value) { return record(5).u32(flags).u32(0xdeadbeef).f32(value).b; };
    exchange(params(0, 0.0f));
    EXPECT_EQ(Global.pause_flags, 7u);
    EXPECT_TRUE(logged_with_suffix(" 5 params 0 rcvd"));
    exchange(params(2, 0.0f));
    EXPECT_EQ(Global.pause_flags, 0u) << "a simulation paused for any reason resumes";
    // Flags 3 include the bit worth 2, so the value is taken over. 2.9 becomes 2, where rounding
    // would give 3.
    exchange(params(3, 2.9f));
    EXPECT_EQ(Global.pause_flags, 2u) << "truncated";
    // The flags are the ones that changed the pause state before, so an unchanged 2 shows that the
    // infinite value refused the whole record.
    exchange(params(2, INFINITY));
    EXPECT_EQ(Global.pause_flags, 2u);
}

TEST_F(CompanionLinkTest, VehicleStatesAndNamesAnswerOnlyWithMultiplayer) {
    load_scenario();
    EXPECT_TRUE(exchange(named(6, "")).empty());
    Global.multiplayer = 1;
    // An empty name lists the vehicles, one record each in scenario order, and "none" closes the
    // list.
    EXPECT_THAT(exchange(named(6, "")),
                ElementsAre(named(6, "tr1-a"), named(6, "tr1-b"), named(6, "tr1-c"), named(6, "none")));

    TDynamicObject *a = simulation::Vehicles.find("tr1-a");
    a->Physics->Velocity = -3.5;
    a->Physics->MainControllerStep = 4;
    a->Physics->MainSwitchClosed = true;
    a->Physics->LeftDoorsOpen = true;
    const std::vector<bytes> states = exchange(named(6, "*"));
    ASSERT_EQ(states.size(), 1u);
    const bytes &s = states[0];
    // A state record has 136 fixed bytes, then the name's length byte, the name and a closing
    // zero: 136 + 1 + 5 + 1 = 143 for "tr1-a". The size is asserted first because the offsets
    // below rely on it.
    ASSERT_EQ(s.size(), 138u + 5u);
    EXPECT_EQ(u32_at(s, 4), 7u);
    EXPECT_EQ(u32_at(s, 8), 32u);
    EXPECT_FLOAT_EQ(f32_at(s, 16), static_cast<float>(a->Physics->Location.x));
    EXPECT_FLOAT_EQ(f32_at(s, 24), static_cast<float>(a->Physics->Location.z));
    EXPECT_FLOAT_EQ(f32_at(s, 28), -3.5f);
    EXPECT_EQ(u32_at(s, 76), 4u);
    // Comparing the whole word shows the two bits for the closed main switch and the open left
    // doors, and no other bit set.
    EXPECT_EQ(u32_at(s, 96), 0x08u | 0x10u);
    // Four floats at offsets 100, 104, 108 and 112. Each is a height from zero up or one of two
    // negative markers, of which -2 means that there is no pantograph.
    for (std::size_t at = 100; at < 116; at += 4) {
        const float height = f32_at(s, at);
        EXPECT_TRUE(height == -2.0f || height == -1.0f || height >= 0.0f) << at;
    }
    EXPECT_EQ(s[136], 5);
    EXPECT_EQ(std::string(s.begin() + 137, s.begin() + 142), "tr1-a");
    EXPECT_EQ(s.back(), 0);
    EXPECT_TRUE(logged_with_suffix(" 7 tr1-a sent"));

    const std::vector<bytes> by_name = exchange(named(6, "tr1-c"));
    ASSERT_EQ(by_name.size(), 1u);
    // The name runs from behind its length byte to just before the closing zero.
    EXPECT_EQ(std::string(by_name[0].begin() + 137, by_name[0].end() - 1), "tr1-c");
    EXPECT_EQ(f32_at(by_name[0], 100), -2.0f) << "a wagon has no pantograph";
    EXPECT_TRUE(exchange(named(6, "nobody")).empty());
}

TEST_F(CompanionLinkTest, TheConsistListCarriesTheAiVehiclesThenNonePlaceholders) {
    load_scenario();
    const std::vector<bytes> lists = exchange(record(12).b);
    ASSERT_EQ(lists.size(), 1u);
    const bytes &list = lists[0];
    ASSERT_EQ(list.size(), companion_link::consist_list_size);
    EXPECT_EQ(u32_at(list, 4), 12u);
    const TDynamicObject *a = simulation::Vehicles.find("tr1-a");
    // Entries are 64 bytes long from offset 8 on. Within one, the name is at 0, the position's
    // three floats at 16, 20 and 24, a word at 28, the circuit at 32 and the timetable at 48.
    EXPECT_EQ(fixed_at(list, 8), "tr1-a");
    EXPECT_FLOAT_EQ(f32_at(list, 8 + 24), static_cast<float>(a->Position.z));
    EXPECT_EQ(fixed_at(list, 8 + 32), "c1") << "the circuit under the leading axle";
    // The field gives back at most 15 characters, so a longer timetable name is compared by its
    // start.
    EXPECT_EQ(fixed_at(list, 8 + 48), a->Driver->TimetableName().substr(0, 15));
    // One AI vehicle leaves 30 of the 31 entries to placeholders, whose position is the fixed 1,
    // 2, 3. The wagons have no driver and so do not appear.
    for (std::size_t entry = 1; entry < 31; ++entry) {
        const std::size_t at = 8 + 64 * entry;
        ASSERT_EQ(fixed_at(list, at), "none") << entry;
        EXPECT_EQ(f32_at(list, at + 16), 1.0f);
        EXPECT_EQ(f32_at(list, at + 20), 2.0f);
        EXPECT_EQ(f32_at(list, at + 24), 3.0f);
        EXPECT_EQ(u32_at(list, at + 28), 0u);
        EXPECT_EQ(fixed_at(list, at + 32), "none");
        EXPECT_EQ(fixed_at(list, at + 48), "none");
    }
    EXPECT_TRUE(logged_with_suffix(" 12 obsadzone rcvd"));
    EXPECT_TRUE(logged_with_suffix(" 12 obsadzone sent"));
}

TEST_F(CompanionLinkTest, MoreThanThirtyOneAiVehiclesGiveTheFirstThirtyOne) {
    std::string text = straight("long", 0, 2000);
    // Two vehicles more than the list can hold. The last offset is 30 + 50 * 32 = 1630, so all of
    // them stand on the 2000 long track.
    for (int i = 0; i < 33; ++i) {
        text += locomotive_trainset("loco" + std::to_string(i), "long", 30.0 + 50.0 * i);
    }
    load_scenario(text);
    const std::vector<bytes> lists = exchange(record(12).b);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), companion_link::consist_list_size);
    for (std::size_t entry = 0; entry < 31; ++entry) {
        // The entries follow the order of loading, so loco0 to loco30 are in and loco31 and loco32
        // are left out.
        EXPECT_EQ(fixed_at(lists[0], 8 + 64 * entry), "loco" + std::to_string(entry));
    }
}

TEST_F(CompanionLinkTest, FaultsReachEveryVehicleOfTheConsistWhicheverIsNamed) {
    load_scenario();
    const std::vector<std::string> consist{"tr1-a", "tr1-b", "tr1-c"};
    for (const std::string &named_vehicle : consist) {
        SCOPED_TRACE(named_vehicle);
        // The payload is the fault byte and then the name. The simulator answers with the same
        // record, once, however many vehicles it changed.
        const std::vector<bytes> replies = exchange(record(13).u8(8).text(named_vehicle).b);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], record(13).u8(8).text(named_vehicle).b);
        for (const std::string &name : consist) {
            EXPECT_EQ(simulation::Vehicles.find(name)->Physics->RemoteFaults, 8) << name;
        }
        // "*" reaches all the vehicles. Clearing them here keeps an 8 left from this round from
        // satisfying the next one.
        exchange(record(13).u8(0).text("*").b);
        for (const std::string &name : consist) {
            EXPECT_EQ(simulation::Vehicles.find(name)->Physics->RemoteFaults, 0) << name;
        }
    }
    EXPECT_TRUE(exchange(record(13).u8(8).text("").b).empty()) << "an empty name does nothing";
}

TEST_F(CompanionLinkTest, DamagedRecordsChangeNothing) {
    load_scenario();
    Global.multiplayer = 1;
    Global.pause_flags = 4;
    // The full record is 20 bytes, and one byte of its float is missing here. If it were accepted
    // it would clear the pause flags, which is why they are set to 4 beforehand.
    bytes truncated = record(5).u32(2).u32(0).f32(0.0f).b;
    truncated.pop_back();
    // A version request has no payload, so a single byte more is already wrong.
    bytes overlong = record(0).b;
    overlong.push_back(0);
    // The length byte claims 50 characters where three bytes follow.
    bytes past_end = record(4).u8(50).b;
    past_end.insert(past_end.end(), {'t', '2', 0});
    // The five characters fit exactly and leave no byte for the closing zero. If accepted, the
    // record would set the vehicle's faults to 1.
    bytes no_nul_room = record(13).u8(1).u8(5).b;
    no_nul_room.insert(no_nul_room.end(), {'t', 'r', '1', '-', 'a'});
    const std::vector<bytes> damaged{
        bytes{'V', 'K', '3'}, truncated, overlong, past_end, no_nul_room,
        record(0, 0x3833'4B57).b, // wrong magic
        record(3).f32(1.0f).f32(2.0f).text("SetVelocity").b,
    };
    EXPECT_TRUE(exchange(damaged).empty());
    EXPECT_EQ(Global.pause_flags, 4u);
    EXPECT_EQ(simulation::Vehicles.find("tr1-a")->Physics->RemoteFaults, 0);
    EXPECT_EQ(lines_logged_starting("AI command: "), 0);
    // One line for each of the seven records, so none is dropped unnoticed and none is reported
    // twice.
    EXPECT_EQ(lines_logged_starting("Bad companion message: "), 7);
    // A newline within a name would split its log line in two, so it is written as a question
    // mark.
    exchange(named(4, std::string("t\n") + "2"));
    EXPECT_TRUE(logged_with_suffix(" 4 t?2 rcvd")) << "control characters never reach the log";
}

TEST_F(CompanionLinkTest, AForeignUserIsNotHeard) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "only root can forge another user's credentials";
    }
    load_scenario();
    Global.pause_flags = 4;
    ASSERT_TRUE(companion->send_as(record(5).u32(2).u32(0).f32(0.0f).b, 4242));
    companion_link::poll();
    EXPECT_EQ(Global.pause_flags, 4u);
    EXPECT_EQ(lines_logged_starting("Bad companion message: a datagram of user 4242 dropped"), 1);
    // The test runs as root, so user 0 is the simulator's own. The same record now passes, which
    // shows that the user id alone made the difference.
    ASSERT_TRUE(companion->send_as(record(5).u32(2).u32(0).f32(0.0f).b, 0));
    companion_link::poll();
    EXPECT_EQ(Global.pause_flags, 0u) << "the user's own credentials are heard";
}

TEST_F(CompanionLinkTest, RecordsWaitWhileTheWorldLoads) {
    load_scenario();
    simulation::World.ready = false;
    Global.pause_flags = 4;
    EXPECT_TRUE(exchange(record(5).u32(2).u32(0).f32(0.0f).b).empty());
    EXPECT_EQ(Global.pause_flags, 4u);
    simulation::World.ready = true;
    // Nothing is sent again: the record stayed in the socket queue during the earlier poll and is
    // taken now.
    companion_link::poll();
    EXPECT_EQ(Global.pause_flags, 0u);
}

TEST_F(CompanionLinkTest, ABurstIsHandledOverFramesNoneLost) {
    load_scenario();
    Global.debug_log = 1;
    int sent = 0;
    int frames = 0;
    // The frame limit ends the test if polling stops taking records. The answers are not read
    // here, so handling requests must not depend on delivering them.
    while (sent < 1000 && frames < 10000) {
        // Sends until the queue is full. A refused send does not count, so the same record is
        // tried again after the next poll and none is skipped.
        while (sent < 1000 && companion->send(record(0).b)) {
            ++sent;
        }
        companion_link::poll();
        ++frames;
    }
    companion_link::poll();
    EXPECT_EQ(sent, 1000);
    // More than one frame shows that the queue did fill, without which the test would prove
    // little.
    EXPECT_GT(frames, 1);
    reset_log_state();
    std::ifstream log(dir / "log.txt");
    int received = 0;
    for (std::string line; std::getline(log, line);) {
        received += line.ends_with(" 0 version rcvd") ? 1 : 0;
    }
    EXPECT_EQ(received, 1000);
}

TEST_F(CompanionLinkTest, SendingNeverBlocksWithoutACompanionOrWithOneThatStopsReading) {
    load_scenario();
    const std::string lost = "Companion link: the companion program does not read";
    // Fills the companion's queue: the send that finds it full returns at once.
    const auto fill = [&] {
        // Stops at the first new report. The limits keep the loop finite should no report come.
        for (int i = 0; i < 10000 && lines_logged_starting(lost) < 2; ++i) {
            const int before = lines_logged_starting(lost);
            companion_link::send_name_message("t2", 8);
            if (lines_logged_starting(lost) > before) {
                break;
            }
        }
    };
    fill();
    ASSERT_EQ(lines_logged_starting(lost), 1);
    for (int i = 0; i < 20; ++i) {
        companion_link::send_name_message("t2", 8);
    }
    EXPECT_EQ(lines_logged_starting(lost), 1) << "reported once";
    // Emptying the queue lets the next send through, and that success allows a second report once
    // the queue is full again.
    companion->take();
    companion_link::send_name_message("t2", 8);
    fill();
    EXPECT_EQ(lines_logged_starting(lost), 2) << "reported again after a send succeeded";

    // Destroying the companion also removes its socket file, so these sends have no address to
    // reach, which is a different case from a full queue.
    companion.reset();
    for (int i = 0; i < 20; ++i) {
        companion_link::send_name_message("t2", 9);
    }
    EXPECT_EQ(lines_logged_starting(lost), 2) << "a missing companion drops messages silently";
}

class CompanionRuntimeFolder : public TempDirTest {};

TEST_F(CompanionRuntimeFolder, TheFallbackFolderIsMadePrivateAndRefusedUnlessTheUsersOwn) {
    const std::string own = dir.string() + "/vk38-" + std::to_string(::getuid());
    // An empty first argument counts as unset, so the folder is made below the second one under a
    // name that holds the user id.
    EXPECT_EQ(companion_socket::runtime_folder("", dir.string()), own);
    struct stat status{};
    ASSERT_EQ(::lstat(own.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(companion_socket::runtime_folder(nullptr, dir.string()), own) << "found again";
    // The second folder does not exist, so the result can come from the first argument alone.
    EXPECT_EQ(companion_socket::runtime_folder(own.c_str(), "/nonexistent"), own) << "$XDG_RUNTIME_DIR first";

    const std::string planted = (dir / "planted").string();
    ::mkdir((planted + "-target").c_str(), 0700);
    ::mkdir(planted.c_str(), 0700);
    // The link's target is a private folder of the same user, so the link itself is the one reason
    // for refusal.
    const std::string link = planted + "/vk38-" + std::to_string(::getuid());
    ASSERT_EQ(::symlink((planted + "-target").c_str(), link.c_str()), 0);
    EXPECT_EQ(companion_socket::runtime_folder(nullptr, planted), "") << "a link in the folder's place";
    if (::getuid() == 0) {
        const std::string foreign = (dir / "foreign").string();
        ::mkdir(foreign.c_str(), 0700);
        // Giving a folder to another user needs root, hence the condition. The usable "/tmp"
        // beside it shows that a refused first folder gives an empty result and not the fallback.
        ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
        EXPECT_EQ(companion_socket::runtime_folder(foreign.c_str(), "/tmp"), "") << "another user's folder";
    }
}

TEST_F(CompanionRuntimeFolder, TheSocketFileIsPrivateAndGoesAtClose) {
    ASSERT_TRUE(companion_link::open_in(dir.string()));
    const std::string path = (dir / companion_link::simulator_name).string();
    struct stat status{};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    companion_link::close();
    EXPECT_NE(::lstat(path.c_str(), &status), 0);
    // A file left by a simulator that ended is taken over.
    const int stale = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // This socket is bound and then closed without unlinking, which leaves a file that no socket
    // stands behind, as after a simulator that did not close its link.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ::close(stale);
    EXPECT_TRUE(companion_link::open_in(dir.string()));
    // A separate socket object plays a second simulator while the link opened above still holds
    // the name.
    companion_socket second;
    EXPECT_FALSE(second.open(dir.string(), companion_link::simulator_name, companion_link::companion_name))
        << "one held by a running simulator is not";
    companion_link::close();
    // The folder has 5 + 96 = 101 characters; a slash and the eight of the companion's name make
    // 110, over the 107 that a socket path can hold.
    EXPECT_FALSE(companion_link::open_in("/tmp/" + std::string(96, 'x'))) << "the companion's path would not fit";
    EXPECT_FALSE(companion_link::is_open());
}

} // namespace
} // namespace vk38::test
