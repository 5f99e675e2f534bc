#pragma once

#include "scene/basic_node.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <vector>

class basic_event;

namespace scene {

// Which scene nodes and events a scenario defined together, in a "group" ...
// "endgroup" block or in one ".inc" file, so that the editor moves them as one
// and the scenery export writes them back as a group. Members are not owned;
// the groups are cleared together with the item tables that own them.
class group_manager {
public:
    struct group {
        std::vector<basic_node *> nodes;   // insertion order, no duplicates
        std::vector<basic_event *> events; // insertion order, no duplicates
    };

    // Outside any group the handle is the group count + 1; inside one it is the
    // open handle, so nested blocks and includes add to the outer group.
    group_handle open_group();
    // Pops the innermost; when that handle is no longer open further out, a
    // group of at most one member is dissolved. The handle now current.
    group_handle close_group();
    // The innermost open group; 0 when none is open.
    group_handle current_group() const;
    // Stores the handle in the member (also 0) and, for a handle other than 0,
    // lists the member in that group once.
    void add_node(group_handle handle, basic_node *node);
    void add_event(group_handle handle, basic_event *event);
    // The record of the handle, made empty when absent.
    group &group_record(group_handle handle);
    // Every group as "group", its nodes' and events' definitions, "endgroup";
    // memory cells only when the scenario defined them.
    void write_groups(std::ostream &out) const;
    // Forgets every group and open block.
    void clear();

    // Ordered, so the export is the same on every run.
    std::map<group_handle, group> groups;
    std::deque<group_handle> open_groups; // innermost at the back

private:
    // Members get handle 0 and the entry goes.
    void dissolve_group(group_handle handle);
};

// The program's one group table.
extern group_manager Groups;

// Makes every parser of an ".inc" file open a group on creation and close it
// when destroyed.
void install_parser_group_hooks();

} // namespace scene
