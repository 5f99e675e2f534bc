/*
 * Routes commands into one queue per recipient key and generates the repeats of held ones.
 * post_command stamps and addresses a packet, enqueue updates the held set and appends the packet,
 * and take_next hands packets out in arrival order. Once per frame repeat_held_commands appends
 * repeats to the queues directly, bypassing enqueue, which would drop them.
 */
#include "foundation/command_queue.h"

#include "foundation/timer.h"

input_command_queue CommandQueue;

void input_command_queue::enqueue(const command_packet &packet, std::uint32_t recipient) {
    if (!is_valid_command(packet.command)) {
        return;
    }
    const auto id = static_cast<std::size_t>(packet.command);
    // The held set is keyed by command alone, whoever the recipient is. Press and release still go
    // on to be queued below.
    if (command_descriptions[id].repeat == command_repeat::held) {
        switch (packet.action) {
        case command_action::press:
            held_.set(id);
            break;
        case command_action::release:
            held_.reset(id);
            break;
        case command_action::repeat:
            // Repeats of held commands come only from repeat_held_commands.
            return;
        default:
            break;
        }
    }
    queue_of(recipient).packets.push_back(packet);
}

bool input_command_queue::take_next(command_packet &packet, std::uint32_t recipient) {
    // Looks up without creating, so polling a recipient that was never sent anything adds no
    // queue.
    const auto found = queues_.find(recipient);
    if (found == queues_.end()) {
        return false;
    }
    auto &queue = found->second;
    if (queue.head >= queue.packets.size()) {
        return false;
    }
    packet = queue.packets[queue.head++];
    if (queue.head == queue.packets.size()) {
        // Emptied: start over in the same storage.
        queue.packets.clear();
        queue.head = 0;
    }
    return true;
}

void input_command_queue::repeat_held_commands() {
    if (held_.none()) {
        return;
    }
    const double time_delta = frame_timer::frame_delta();
    for (std::size_t id = 0; id < command_count; ++id) {
        if (!held_.test(id)) {
            continue;
        }
        const auto command = static_cast<input_command>(id);
        queue_of(command_descriptions[id].target)
            .packets.push_back(command_packet{command, command_action::repeat, 0.0, 0.0, time_delta});
    }
}

bool input_command_queue::is_held(input_command command) const {
    return is_valid_command(command) && held_.test(static_cast<std::size_t>(command));
}

void input_command_queue::clear() {
    queues_.clear();
    held_.reset();
}

input_command_queue::packet_queue &input_command_queue::queue_of(std::uint32_t recipient) {
    auto &queue = queues_[recipient];
    // A consumer that takes only some packets per frame would let the taken
    // front grow without bound; drop it once it is half the storage.
    if (queue.head > 0 && queue.head * 2 >= queue.packets.size()) {
        // With 10 packets stored, 4 taken ones are kept but 5 are erased. No more packets are
        // moved than dropped, so the average cost per packet stays constant.
        queue.packets.erase(queue.packets.begin(), queue.packets.begin() + static_cast<std::ptrdiff_t>(queue.head));
        queue.head = 0;
    }
    return queue;
}

void command_dispatcher::post_command(input_command command, double param1, double param2, int action,
                                      std::uint16_t recipient) const {
    if (!is_valid_command(command)) {
        return;
    }
    // Recipient 0 with a camera command gives key 0x40000, the same key repeat_held_commands uses
    // for its repeats.
    queue_.enqueue(command_packet{command, action, param1, param2, frame_timer::frame_delta()},
                   recipient | description_of(command).target);
}
