#pragma once

#include <functional>
#include <string>

namespace scene {
class basic_node;
}
class sound_source;
class TSubModelAnimation;

// The item tables that events bind their target names to (memory cells are
// found in memcell_registry). The scenario's item tables install the look-ups;
// a look-up that is not installed finds nothing.
// Every look-up returns null for an absent name.
struct event_item_tables {
    using node_finder = std::function<scene::basic_node *(const std::string &name)>;

    node_finder track;        // TTrack
    node_finder power_source; // TTractionPowerSource
    node_finder instance;     // TAnimModel
    node_finder traction;     // TTraction
    std::function<sound_source *(const std::string &name)> sound;
    // The animation of a model instance's sub-model (made on first use); null
    // when the instance has no sub-model of that name.
    // Not installed: TAnimModel::FindOrAddAnimation.
    std::function<TSubModelAnimation *(scene::basic_node *instance, const std::string &submodel)> animation;
    // The simulation's radio: plays the sound as a radio message on that channel
    // in the driven cab, nothing without one. Not installed: nothing plays.
    std::function<void(sound_source *sound, int channel)> play_radio_sound;
};

void set_event_item_tables(event_item_tables tables);
const event_item_tables &event_items();
// Tests only: removes every look-up.
void reset_event_item_tables();

// The finder's item of that name; null when the finder is not installed.
scene::basic_node *find_event_item(const event_item_tables::node_finder &finder, const std::string &name);
