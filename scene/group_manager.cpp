/*
 * Collects nodes and events into numbered groups while a scenario is parsed. Opening pushes a
 * handle on a stack, members are added under a handle, and closing pops it and drops a group too
 * small to be worth keeping. Each member also carries its handle, so the table and the members
 * have to change together.
 */
#include "scene/group_manager.h"

#include "events/basic_event.h"
#include "events/memory_cell.h"
#include "foundation/parser.h"

#include <algorithm>
#include <ostream>

namespace scene {

group_manager Groups;

namespace {

template <typename Member>
void add_once(std::vector<Member *> &list, Member *member) {
    if (std::find(list.begin(), list.end(), member) == list.end()) {
        list.push_back(member);
    }
}

} // namespace

group_handle group_manager::open_group() {
    // With three groups recorded the next handle is 4. A record appears only when a member is
    // added or the record is asked for, so if group 4 closes empty, the next one opened is 4
    // again.
    const group_handle handle =
        open_groups.empty() ? static_cast<group_handle>(groups.size()) + 1 : open_groups.back();
    open_groups.push_back(handle);
    return handle;
}

group_handle group_manager::close_group() {
    if (open_groups.empty()) {
        return 0;
    }
    const group_handle closed = open_groups.back();
    open_groups.pop_back();
    // A nested block repeats the outer handle on the stack, so finding the same handle beneath
    // means the group is still being filled and its size must not be judged yet.
    if (open_groups.empty() || open_groups.back() != closed) {
        const auto found = groups.find(closed);
        if (found != groups.end() && found->second.nodes.size() + found->second.events.size() <= 1) {
            dissolve_group(closed);
        }
    }
    return current_group();
}

group_handle group_manager::current_group() const {
    return open_groups.empty() ? 0 : open_groups.back();
}

void group_manager::add_node(group_handle handle, basic_node *node) {
    node->group = handle;
    // Handle 0 gets no record, since an entry for it would be exported as a group and counted when
    // the next handle is chosen.
    if (handle != 0) {
        add_once(groups[handle].nodes, node);
    }
}

void group_manager::add_event(group_handle handle, basic_event *event) {
    event->group = handle;
    if (handle != 0) {
        add_once(groups[handle].events, event);
    }
}

group_manager::group &group_manager::group_record(group_handle handle) {
    return groups[handle];
}

void group_manager::write_groups(std::ostream &out) const {
    for (const auto &[handle, members] : groups) {
        out << "group\n";
        for (const basic_node *node : members.nodes) {
            // Cells the track network made for isolated circuits are not scenario text.
            const auto *cell = dynamic_cast<const TMemCell *>(node);
            if (cell == nullptr || cell->Exported) {
                node->write_definition(out);
            }
        }
        for (const basic_event *event : members.events) {
            event->write_definition(out);
        }
        out << "endgroup\n";
    }
}

void group_manager::clear() {
    groups.clear();
    open_groups.clear();
}

void group_manager::dissolve_group(group_handle handle) {
    const auto found = groups.find(handle);
    if (found == groups.end()) {
        return;
    }
    // Members are reset before the entry goes, because the freed number can be given to a later
    // group, which they would then seem to belong to.
    for (basic_node *node : found->second.nodes) {
        node->group = 0;
    }
    for (basic_event *event : found->second.events) {
        event->group = 0;
    }
    groups.erase(found);
}

void install_parser_group_hooks() {
    set_parser_group_hooks({[] { Groups.open_group(); }, [] { Groups.close_group(); }});
}

} // namespace scene
