#pragma once

#include "foundation/command.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Commands posted by the input devices, one queue per recipient key, taken by
// the cab (command_target::vehicle) and the camera (command_target::camera) in
// the next frame. Held commands are remembered while held and repeated once per
// frame. Main thread only; no lock.
class input_command_queue {
public:
    // A held command's press adds it to the held set and its release removes it;
    // a repeat of a held command posted from outside is dropped. Every other packet
    // is appended to the recipient's queue (created on first use, never removed).
    // A packet whose command is not in the table is dropped.
    void enqueue(const command_packet &packet, std::uint32_t recipient);
    // Moves the recipient's oldest packet out; false (packet untouched) when there is none.
    bool take_next(command_packet &packet, std::uint32_t recipient);
    // Appends a repeat of every held command to the queue of its target, stamped
    // with the current simulation step. Called once per frame by the main loop.
    void repeat_held_commands();

    bool is_held(input_command command) const;

    // Tests only: forgets every queue and the held set.
    void clear();

private:
    // Packets in arrival order from head on. Storage is kept when the queue
    // empties, so a recipient that polls every frame causes no allocation.
    struct packet_queue {
        std::vector<command_packet> packets;
        std::size_t head = 0;
    };
    packet_queue &queue_of(std::uint32_t recipient);

    std::unordered_map<std::uint32_t, packet_queue> queues_;
    std::bitset<command_count> held_;
};

// The one command queue of the program.
extern input_command_queue CommandQueue;

// Relays the input devices' commands to a queue.
class command_dispatcher {
public:
    explicit command_dispatcher(input_command_queue &queue = CommandQueue) : queue_(queue) {}

    // Stamps the command with the frame's simulation step and queues it for
    // recipient OR the command's target bits (devices pass recipient 0).
    void post_command(input_command command, double param1, double param2, int action,
                      std::uint16_t recipient) const;

private:
    input_command_queue &queue_;
};
