/*
 * Builds the surroundings a cab test runs in and takes them down again. SetUp clears the shared
 * renderer, model cache and matrices, connects the feedback device to the fake hardware, then
 * writes the sound and model files before loading the models from them. The log is cleared last,
 * so a test starts counting from its own actions. Afterwards advance, silence and heard each move
 * shared time or audio state on, so the order in which a test calls them matters.
 */
#include "tests/cab/cab_test_support.h"

#include "foundation/log.h"
#include "foundation/timer.h"
#include "tests/foundation/fake_frame_counter.h"
#include "tests/model/model_test_support.h"

namespace vk38::test {

namespace {

// A 4x4 matrix as text, in rows of four: identity first, then the offset in the fourth row. For
// (2, 0.5, 1.5) that row reads "2.000000 0.500000 1.500000 1".
std::string translated(float x, float y, float z) {
    return "1 0 0 0  0 1 0 0  0 0 1 0  " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
           " 1";
}

// A node without geometry.
t3d_definition node(const std::string &name, const std::string &parent = "none") {
    t3d_definition d;
    d.type = "group";
    d.name = name;
    d.parent = parent;
    return d;
}

// A lamp version: one triangle whose corners average to (x + 1, y, z + 1).
t3d_definition lamp(const std::string &name, float x, float y, float z) {
    t3d_definition d;
    d.name = name;
    // For lamp_a_on at (3, 0, 0) the corners are (3, 0, 0), (3, 0, 3) and (6, 0, 0), which average
    // to (4, 0, 1).
    auto corner = [&](float dx, float dz, const char *uv) {
        return std::to_string(x + dx) + " " + std::to_string(y) + " " + std::to_string(z + dz) + " " + uv;
    };
    d.body = "numverts: 3\n1 " + corner(0, 0, "0 0") + "\n" + corner(0, 3, "0 1") + "\n" + corner(3, 0, "1 1");
    return d;
}

std::string cab_model_text() {
    t3d_definition lever = node("lever");
    lever.matrix = translated(2.0f, 0.5f, 1.5f);
    // A parent is written before the nodes that name it: wiper, then wiper_arm, then wiper_blade,
    // and counter before its wheels.
    std::string text = node("knob").text() + lever.text() + node("needle").text() + node("slider").text() +
                       node("wiper").text() + node("wiper_arm", "wiper").text() +
                       node("wiper_blade", "wiper_arm").text() + node("counter").text();
    for (const char *wheel : {"0", "1", "2", "3", "4", "5", "cover"}) {
        text += node(wheel, "counter").text();
    }
    text += lamp("lamp_a_on", 3, 0, 0).text() + lamp("lamp_a_off", 3, 1, 0).text() +
            lamp("lamp_b_on", 0, 2, 6).text() + lamp("lamp_b_off", 0, 2, 9).text() +
            lamp("lamp_c_off", 6, 0, 0).text() + lamp("lamp_d_on", 9, 0, 0).text();
    return text;
}

} // namespace

void CabTest::SetUp() {
    AudioTest::SetUp();
    GfxRenderer.reset();
    TModelCache::reset();
    OpenGLMatrices.reset();
    current_animation_stamp = nullptr;
    install_fake_frame_counter();
    FeedbackDevice = cab_feedback_device{};
    FeedbackDevice.set_backends(hardware.backends());
    FeedbackDevice.set_mode(3, 888);
    FeedbackDevice.connect();
    // Drops what was written to the port so far, so that a test sees only the writes it causes
    // itself.
    hardware.lpt_writes->clear();

    write_level_file(dir / "sounds/inc.wav", increase_level, 0.5, loopback_rate_hz);
    write_level_file(dir / "sounds/dec.wav", decrease_level, 0.5, loopback_rate_hz);
    write_level_file(dir / "sounds/value.wav", value_level, 0.5, loopback_rate_hz);
    write_level_file(dir / "sounds/fallback.wav", fallback_level, 0.5, loopback_rate_hz);
    write_level_file(dir / "sounds/on.wav", on_level, 0.5, loopback_rate_hz);
    write_level_file(dir / "sounds/off.wav", off_level, 0.5, loopback_rate_hz);

    write_file("cab.t3d", cab_model_text());
    write_file("cab2.t3d", lamp("lamp_x_on", 0, 0, 3).text() + lamp("lamp_x_off", 0, 0, 6).text());
    cab = std::make_unique<TModel3d>();
    ASSERT_TRUE(cab->LoadFromFile("cab", true));
    cab2 = std::make_unique<TModel3d>();
    ASSERT_TRUE(cab2->LoadFromFile("cab2", true));
    // Comes after the loading, so that lines logged by it do not enter a test's log_count.
    reset_log_state();
}

void CabTest::TearDown() {
    FeedbackDevice = cab_feedback_device{};
    cab.reset();
    cab2.reset();
    TModelCache::reset();
    GfxRenderer.reset();
    frame_timer::reset();
    AudioTest::TearDown();
}

std::unique_ptr<cParser> CabTest::text_parser(const std::string &text) {
    return std::make_unique<cParser>(text, cParser::buffer_TEXT);
}

std::unique_ptr<cParser> CabTest::file_parser(const std::string &text) {
    // Each call overwrites the same cab.mmd, so two parsers from one test share a file.
    write_file("cab.mmd", text);
    return std::make_unique<cParser>("cab.mmd", cParser::buffer_FILE);
}

void CabTest::advance(int milliseconds, bool paused) {
    run_fake_frame(milliseconds, paused);
}

int CabTest::log_count(std::string_view text) {
    int count = 0;
    for (const std::string &line : recent_log_lines()) {
        // A line counts once, however often the text occurs in it.
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

void CabTest::silence(std::initializer_list<sound_source *> sounds) {
    for (sound_source *sound : sounds) {
        sound->stop_playing(true);
    }
    // A stopped voice leaves the engine's list at the step after it stopped.
    for (int i = 0; i < 2; ++i) {
        frame();
    }
    // Checked for each sound after the frames, so a voice that lingers fails here and not in a
    // later level measurement.
    for (sound_source *sound : sounds) {
        EXPECT_FALSE(sounding(*sound));
    }
}

double CabTest::heard() {
    return mean_of(frame());
}

} // namespace vk38::test
