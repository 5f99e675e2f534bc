/*
 * Turns mouse buttons, motion and the wheel into commands for the cab and the view. A button press
 * in the cab only queues a pick; its answer looks the control's name up in the bindings and posts
 * a press, starts a lever drag or, for the right button on something unbound, turns the view. A
 * posted command stays in its button's slot, where repeat_held_commands repeats it until the
 * release ends it. In free flight a left press picks a scenery node instead. configure has to run
 * before the controls can answer, as it fills the bindings.
 */
#include "input/mouse_controls.h"

#include "cab/driver_cab.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/timer.h"
#include "input/binding_file_lines.h"
#include "model/anim_model.h"
#include "scene/region_grid.h"
#include "simulation/region.h"
#include "simulation/world_state.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

using ic = input_command;

// Bindings and button slots hold plain ints, so that -1 can stand for no command.
constexpr int c(input_command command) {
    return static_cast<int>(command);
}

// One row of the built-in table: the control's keyword, then the left and right button's commands,
// -1 where a button does nothing.
struct default_binding {
    const char *control;
    mouse_controls::control_binding commands;
};

// Left and right button of each cab control keyword.
const default_binding default_bindings[] = {
    {"mainctrl:", {c(ic::mastercontrollerset), -1}},
    {"scndctrl:", {c(ic::secondcontrollerset), -1}},
    {"shuntmodepower:", {c(ic::secondcontrollerincrease), c(ic::secondcontrollerdecrease)}},
    {"dirkey:", {c(ic::reverserincrease), c(ic::reverserdecrease)}},
    {"brakectrl:", {c(ic::trainbrakeset), -1}},
    {"localbrake:", {c(ic::independentbrakeset), -1}},
    {"manualbrake:", {c(ic::manualbrakeincrease), c(ic::manualbrakedecrease)}},
    {"alarmchain:", {c(ic::alarmchaintoggle), -1}},
    {"brakeprofile_sw:", {c(ic::brakeactingspeedincrease), c(ic::brakeactingspeeddecrease)}},
    {"brakeprofileg_sw:", {c(ic::brakeactingspeedsetcargo), c(ic::brakeactingspeedsetpassenger)}},
    {"brakeprofiler_sw:", {c(ic::brakeactingspeedsetrapid), c(ic::brakeactingspeedsetpassenger)}},
    {"maxcurrent_sw:", {c(ic::motoroverloadrelaythresholdtoggle), -1}},
    {"waterpumpbreaker_sw:", {c(ic::waterpumpbreakertoggle), -1}},
    {"waterpump_sw:", {c(ic::waterpumptoggle), -1}},
    {"waterheaterbreaker_sw:", {c(ic::waterheaterbreakertoggle), -1}},
    {"waterheater_sw:", {c(ic::waterheatertoggle), -1}},
    {"fuelpump_sw:", {c(ic::fuelpumptoggle), -1}},
    {"oilpump_sw:", {c(ic::oilpumptoggle), -1}},
    {"motorblowersfront_sw:", {c(ic::motorblowerstogglefront), -1}},
    {"motorblowersrear_sw:", {c(ic::motorblowerstogglerear), -1}},
    {"motorblowersalloff_sw:", {c(ic::motorblowersdisableall), -1}},
    {"main_off_bt:", {c(ic::linebreakeropen), -1}},
    {"main_on_bt:", {c(ic::linebreakerclose), -1}},
    {"security_reset_bt:", {c(ic::alerteracknowledge), -1}},
    {"releaser_bt:", {c(ic::independentbrakebailoff), -1}},
    {"sand_bt:", {c(ic::sandboxactivate), -1}},
    {"antislip_bt:", {c(ic::wheelspinbrakeactivate), -1}},
    {"horn_bt:", {c(ic::hornhighactivate), c(ic::hornlowactivate)}},
    {"hornlow_bt:", {c(ic::hornlowactivate), -1}},
    {"hornhigh_bt:", {c(ic::hornhighactivate), -1}},
    {"whistle_bt:", {c(ic::whistleactivate), -1}},
    {"fuse_bt:", {c(ic::motoroverloadrelayreset), -1}},
    {"converterfuse_bt:", {c(ic::converteroverloadrelayreset), -1}},
    {"stlinoff_bt:", {c(ic::motorconnectorsopen), -1}},
    {"door_left_sw:", {c(ic::doortoggleleft), -1}},
    {"door_right_sw:", {c(ic::doortoggleright), -1}},
    {"doorlefton_sw:", {c(ic::dooropenleft), -1}},
    {"doorrighton_sw:", {c(ic::dooropenright), -1}},
    {"doorleftoff_sw:", {c(ic::doorcloseleft), -1}},
    {"doorrightoff_sw:", {c(ic::doorcloseright), -1}},
    {"dooralloff_sw:", {c(ic::doorcloseall), -1}},
    {"departure_signal_bt:", {c(ic::departureannounce), -1}},
    {"upperlight_sw:", {c(ic::headlighttoggleupper), -1}},
    {"leftlight_sw:", {c(ic::headlighttoggleleft), -1}},
    {"rightlight_sw:", {c(ic::headlighttoggleright), -1}},
    {"dimheadlights_sw:", {c(ic::headlightsdimtoggle), -1}},
    {"leftend_sw:", {c(ic::redmarkertoggleleft), -1}},
    {"rightend_sw:", {c(ic::redmarkertoggleright), -1}},
    {"lights_sw:", {c(ic::lightspresetactivatenext), c(ic::lightspresetactivateprevious)}},
    {"rearupperlight_sw:", {c(ic::headlighttogglerearupper), -1}},
    {"rearleftlight_sw:", {c(ic::headlighttogglerearleft), -1}},
    {"rearrightlight_sw:", {c(ic::headlighttogglerearright), -1}},
    {"rearleftend_sw:", {c(ic::redmarkertogglerearleft), -1}},
    {"rearrightend_sw:", {c(ic::redmarkertogglerearright), -1}},
    {"compressor_sw:", {c(ic::compressortoggle), -1}},
    {"compressorlocal_sw:", {c(ic::compressortogglelocal), -1}},
    {"converter_sw:", {c(ic::convertertoggle), -1}},
    {"converterlocal_sw:", {c(ic::convertertogglelocal), -1}},
    {"converteroff_sw:", {c(ic::convertertoggle), -1}},
    {"main_sw:", {c(ic::linebreakertoggle), -1}},
    {"radio_sw:", {c(ic::radiotoggle), -1}},
    {"radiochannel_sw:", {c(ic::radiochannelincrease), c(ic::radiochanneldecrease)}},
    {"radiochannelprev_sw:", {c(ic::radiochanneldecrease), -1}},
    {"radiochannelnext_sw:", {c(ic::radiochannelincrease), -1}},
    {"radiostop_sw:", {c(ic::radiostopsend), -1}},
    {"radiotest_sw:", {c(ic::radiostoptest), -1}},
    {"pantfront_sw:", {c(ic::pantographtogglefront), -1}},
    {"pantrear_sw:", {c(ic::pantographtogglerear), -1}},
    {"pantfrontoff_sw:", {c(ic::pantographlowerfront), -1}},
    {"pantrearoff_sw:", {c(ic::pantographlowerrear), -1}},
    {"pantalloff_sw:", {c(ic::pantographlowerall), -1}},
    {"pantselected_sw:", {-1, -1}},
    {"pantselectedoff_sw:", {-1, -1}},
    {"pantcompressor_sw:", {c(ic::pantographcompressoractivate), -1}},
    {"pantcompressorvalve_sw:", {c(ic::pantographcompressorvalvetoggle), -1}},
    {"trainheating_sw:", {c(ic::heatingtoggle), -1}},
    {"signalling_sw:", {c(ic::mubrakingindicatortoggle), -1}},
    {"door_signalling_sw:", {c(ic::doorlocktoggle), -1}},
    {"nextcurrent_sw:", {c(ic::mucurrentindicatorothersourceactivate), -1}},
    {"instrumentlight_sw:", {c(ic::instrumentlighttoggle), -1}},
    {"dashboardlight_sw:", {c(ic::dashboardlighttoggle), -1}},
    {"timetablelight_sw:", {c(ic::timetablelighttoggle), -1}},
    {"cablight_sw:", {c(ic::interiorlighttoggle), -1}},
    {"cablightdim_sw:", {c(ic::interiorlightdimtoggle), -1}},
    {"battery_sw:", {c(ic::batterytoggle), -1}},
    {"universal0:", {c(ic::generictoggle0), -1}},
    {"universal1:", {c(ic::generictoggle1), -1}},
    {"universal2:", {c(ic::generictoggle2), -1}},
    {"universal3:", {c(ic::generictoggle3), -1}},
    {"universal4:", {c(ic::generictoggle4), -1}},
    {"universal5:", {c(ic::generictoggle5), -1}},
    {"universal6:", {c(ic::generictoggle6), -1}},
    {"universal7:", {c(ic::generictoggle7), -1}},
    {"universal8:", {c(ic::generictoggle8), -1}},
    {"universal9:", {c(ic::generictoggle9), -1}},
};

// Used when the constructor gets no cursor, so the drag code can use cursor_ without testing for
// null.
class no_cursor : public mouse_cursor {
public:
    void query_position(double &x, double &y) override { x = y = 0.0; }
    void move(double, double) override {}
    void set_mode(int) override {}
};

// Commands that repeat faster the further the pointer is pulled from where it was pressed. The
// fast variants are not listed, so a press with shift does not start the scaled repeat.
bool is_stepped_lever(input_command command) {
    switch (command) {
    case ic::mastercontrollerincrease:
    case ic::mastercontrollerdecrease:
    case ic::secondcontrollerincrease:
    case ic::secondcontrollerdecrease:
    case ic::independentbrakeincrease:
    case ic::independentbrakedecrease:
    case ic::trainbrakeincrease:
    case ic::trainbrakedecrease:
        return true;
    default:
        return false;
    }
}

// Commands that take a position: these start a drag instead of being posted and repeated.
bool is_set_lever(input_command command) {
    return command == ic::mastercontrollerset || command == ic::secondcontrollerset ||
           command == ic::independentbrakeset || command == ic::trainbrakeset;
}

} // namespace

// The token holds this object's address. Pick callbacks keep a weak reference to it, which expires
// when the object is destroyed.
mouse_controls::mouse_controls(std::unique_ptr<mouse_cursor> cursor, std::unique_ptr<mouse_pick_source> picks)
    : cursor_(cursor != nullptr ? std::move(cursor) : std::make_unique<no_cursor>()),
      picks_(picks != nullptr ? std::move(picks) : std::make_unique<renderer_pick_source>()),
      token_(std::make_shared<mouse_controls *>(this)), bindings_(8) {
    bindings_.max_load_factor(1.0f);
}

mouse_controls::~mouse_controls() = default;

// The defaults come first because filling them clears the table. The bindings file changes the two
// wheel commands, not the cab controls.
bool mouse_controls::configure() {
    repeat_interval_ = system_repeat_interval();
    fill_default_bindings();
    read_bindings_file();
    return true;
}

void mouse_controls::fill_default_bindings() {
    bindings_.clear();
    for (const default_binding &row : default_bindings) {
        bindings_.emplace(row.control, row.commands);
    }
}

void mouse_controls::read_bindings_file() {
    const std::string file_name = bindings_file_name;
    for_each_binding_line(file_name, [&](const std::string &line, int line_number) {
        const std::string where = file_line_suffix(file_name, line_number);
        cParser tokens(line, cParser::buffer_TEXT);
        const std::string name = tokens.ScanToken(true, "\n\r\t ");
        // Lines for other names are skipped without a log line.
        if (name != "wheel") {
            return;
        }
        // The first token is for wheel up, the second for wheel down. With one token the up
        // command is set, the missing one is logged and wheel down keeps its command.
        for (input_command *target : {&wheel_up_, &wheel_down_}) {
            const std::string token = tokens.ScanToken(true, "\n\r\t ;");
            if (token.empty()) {
                write_log("Mouse binding for " + name + " didn't specify associated command(s)" + where,
                          log_category::general);
                return;
            }
            const input_command command = command_from_name(token);
            // An unknown name leaves this direction as it was, and the next token is still read
            // for the other.
            if (command == ic::none) {
                write_log("Mouse binding for " + name + " specified unknown command, \"" + token + "\"" + where,
                          log_category::general);
                continue;
            }
            *target = command;
        }
    });
}

// The train brake commands have no fast variant and come back unchanged, as does every command
// without a row here.
input_command mouse_controls::fast_variant(input_command command) {
    switch (command) {
    case ic::mastercontrollerincrease: return ic::mastercontrollerincreasefast;
    case ic::mastercontrollerdecrease: return ic::mastercontrollerdecreasefast;
    case ic::secondcontrollerincrease: return ic::secondcontrollerincreasefast;
    case ic::secondcontrollerdecrease: return ic::secondcontrollerdecreasefast;
    case ic::independentbrakeincrease: return ic::independentbrakeincreasefast;
    case ic::independentbrakedecrease: return ic::independentbrakedecreasefast;
    default: return command;
    }
}

// A drag captures the pointer, which clears the cursor-usable flag; the pointer
// still works the lever until button 0 comes up.
bool mouse_controls::pointer_mode() const {
    return Global.cursor_usable || drag_.running();
}

// Sends a button event to free flight or to the cab. The press of a cab control is not posted here
// but in on_control_picked, once the pick says what lies under the pointer.
void mouse_controls::on_button_event(int button, int action) {
    if (button >= 0 && button < static_cast<int>(button_count)) {
        // Recorded before the mode test, so button_state stays right while the pointer is
        // captured.
        button_states_[static_cast<std::size_t>(button)] = action;
    }
    if (!pointer_mode()) {
        return;
    }
    if (FreeFlyModeFlag) {
        if (button == 0 && action == command_action::press) {
            // on_node_picked uses no state of this object, so it needs no token, unlike the
            // control pick below.
            picks_->queue_node_pick(&mouse_controls::on_node_picked);
        } else if (button == 1) {
            view_turn_ = action == command_action::press;
        }
        return;
    }
    int &slot = held_slot(button);
    if (action == command_action::release) {
        // A command in the slot has had its press posted, so it is owed a release, and nothing
        // else is ended by this event.
        if (slot != -1) {
            post(slot, 0.0, 0.0, command_action::release);
            slot = -1;
            scaled_repeat_ = false;
            return;
        }
        // Tells an answer still on its way that the button is already up.
        pick_pending_ = false;
        if (button == 0 && drag_.running()) {
            drag_.release(*cursor_);
        }
        if (button == 1) {
            view_turn_ = false;
        }
        scaled_repeat_ = false;
        return;
    }
    // Repeats come from repeat_held_commands on its own clock, so other actions are ignored here.
    if (action != command_action::press) {
        return;
    }
    // Set before queueing, so that an answer given during the call would still find the button
    // held.
    pick_pending_ = true;
    // The answer may come after this object is gone; the lock then fails and the pick is dropped.
    picks_->queue_control_pick(
        [token = std::weak_ptr<mouse_controls *>(token_), button, action](const TSubModel *control) {
            if (const std::shared_ptr<mouse_controls *> owner = token.lock()) {
                (*owner)->on_control_picked(control, button, action);
            }
        });
}

// Second half of a press: finds the binding of the picked control and decides between a drag, a
// held command and a view turn.
void mouse_controls::on_control_picked(const TSubModel *control, int button, int action) {
    const bool was_pending = pick_pending_;
    pick_pending_ = false;
    // Looked up now: the cab may have changed since the press.
    const TDriverCab *cab = simulation::World.driven_cab;
    const std::string name = cab != nullptr && control != nullptr ? cab->controlMap.NameOf(control) : std::string();
    const auto found = bindings_.find(name);
    if (found == bindings_.end()) {
        if (button == 1) {
            view_turn_ = true;
        }
        return;
    }
    int &slot = held_slot(button);
    slot = button == 0 ? found->second.first : found->second.second;
    // Bound, but not for this button: a right click on "mainctrl:" does nothing, and because the
    // control was found it does not turn the view either.
    if (slot == -1) {
        return;
    }
    // The fast command replaces the plain one in the slot, so its repeats and release match the
    // press even if shift is let go meanwhile.
    if (Global.shift_key) {
        slot = c(fast_variant(static_cast<input_command>(slot)));
    }
    const input_command command = static_cast<input_command>(slot);
    if (is_set_lever(command)) {
        drag_.start(command, cab, *cursor_);
        // With an empty slot the lever command is not repeated, and the release of button 0 goes
        // on to end the drag.
        slot = -1;
        return;
    }
    if (is_stepped_lever(command)) {
        // The scaled repeat measures its distance from here, the last pointer position seen.
        press_x_ = last_x_;
        press_y_ = last_y_;
        scaled_repeat_ = true;
    }
    post(slot, 0.0, 0.0, action);
    if (!was_pending) {
        // Released before the answer came: its release found no command to end.
        post(slot, 0.0, 0.0, command_action::release);
        slot = -1;
        scaled_repeat_ = false;
    }
    // The first repeat comes 0.25 s plus one interval after the press.
    repeat_accumulator_ = -0.25;
}

void mouse_controls::on_node_picked(scene::basic_node *node) {
    // Exactly a scenery model: vehicles and other derived nodes have no click launchers.
    if (node == nullptr || typeid(*node) != typeid(TAnimModel) || simulation::Region == nullptr) {
        return;
    }
    simulation::Region->fire_click_launchers(node);
}

// While the pointer is captured, x and y are posted as they come and the last position is kept. In
// pointer mode a view turn gets the difference from the last event instead.
void mouse_controls::on_cursor_move(double x, double y) {
    if (!pointer_mode()) {
        post(c(ic::viewturn), x, y, command_action::press);
        return;
    }
    if (drag_.running()) {
        // Only the vertical position works a dragged lever.
        drag_.follow_pointer(y, dispatcher_);
    }
    if (view_turn_) {
        post(c(ic::viewturn), x - last_x_, y - last_y_, command_action::press);
    }
    // Updated last, as the view turn above needs the previous position.
    last_x_ = x;
    last_y_ = y;
}

// Called with the frame's time to post the repeats that have come due for both held buttons.
void mouse_controls::repeat_held_commands() {
    repeat_accumulator_ += frame_timer::real_frame_delta();
    double interval = repeat_interval_;
    if (scaled_repeat_) {
        const double distance = std::hypot(last_x_ - press_x_, last_y_ - press_y_);
        // Pointer distance in half window heights. In a window 1000 high, 500 pixels keep the
        // interval, 250 double it and 1000 halve it; below 75 pixels the 0.15 floor holds it at
        // about 6.7 times. A height of 0 counts as 1, to avoid dividing by it.
        const double o = 2.0 * distance / std::max(Global.window_height, 1);
        interval /= std::max(o, 0.15);
    }
    // A NaN pointer position would make the interval no number and the loop endless.
    if (!(interval > 0.0) || !std::isfinite(interval)) {
        return;
    }
    // A long frame posts several repeats: with an interval of 0.05 s and 0.12 s gathered, two are
    // posted and 0.02 s is carried over. The loop also runs with nothing held, so idle time does
    // not pile up into a burst.
    while (repeat_accumulator_ > interval) {
        if (left_held_ != -1) {
            post(left_held_, 0.0, 0.0, command_action::repeat);
        }
        if (right_held_ != -1) {
            post(right_held_, 0.0, 0.0, command_action::repeat);
        }
        repeat_accumulator_ -= interval;
    }
}

// With ctrl the wheel changes the field of view and posts no command; otherwise each event is one
// press of the wheel command, whatever the size of the offset.
void mouse_controls::on_wheel(double x_offset, double y_offset) {
    if (Global.ctrl_key) {
        // S / 20 is the average frame time in ms; at least 1 so the first frames do not jump to a limit.
        const double frame_ms = std::max(frame_timer::frame_total_timer.average_ms / 20.0, 1.0);
        // Scaled by frame time: an average_ms of 200 gives 10 ms, so one notch up narrows the view
        // by 2 degrees; at 400 it is 1 degree.
        const double fov = Global.field_of_view_deg - y_offset * 20.0 / frame_ms;
        // clamp would let a NaN through into the settings, so such a value is dropped.
        if (std::isfinite(fov)) {
            Global.field_of_view_deg = static_cast<float>(std::clamp(fov, 15.0, 75.0));
        }
        return;
    }
    // A sideways-only scroll would otherwise step the master controller down.
    if (y_offset == 0.0) {
        return;
    }
    input_command command = y_offset > 0.0 ? wheel_up_ : wheel_down_;
    if (Global.shift_key) {
        command = fast_variant(command);
    }
    // No release follows, as a wheel step is not held and takes no slot.
    post(c(command), 0.0, 0.0, command_action::press);
}

// A drag comes first, because its command is not in a slot; then the left button's command, then
// the right's, and -1 when neither holds one.
int mouse_controls::active_command() const {
    if (drag_.running()) {
        return drag_.command;
    }
    return left_held_ != -1 ? left_held_ : right_held_;
}

int mouse_controls::button_state(int button) const {
    // The same bounds as in on_button_event; a button outside them reads as released.
    if (button < 0 || button >= static_cast<int>(button_count)) {
        return 0;
    }
    return button_states_[static_cast<std::size_t>(button)];
}

// Commands of this class go out here, except those of a running drag, which is given the
// dispatcher itself.
void mouse_controls::post(int command, double param1, double param2, int action) const {
    dispatcher_.post_command(static_cast<input_command>(command), param1, param2, action, 0);
}
