#pragma once

#include "tests/track/track_test_support.h"

#include <memory>
#include <sstream>
#include <string>

namespace vk38::test {

// Reads one body (the text after the kind keyword) into a new node of that name
// and kind; complete, when given, tells whether the body reached its end keyword.
template <typename Node, typename... Extra>
std::unique_ptr<Node> read_body(const std::string &body, const std::string &name, const std::string &kind,
                                bool *complete, const Extra &...extra) {
    scene::node_header header;
    header.name = name;
    header.kind = kind;
    auto node = std::make_unique<Node>(header);
    cParser parser(body);
    const bool whole = node->ReadDefinition(parser, extra...);
    if (complete != nullptr) {
        *complete = whole;
    }
    return node;
}

// The kind keyword and body a node writes.
inline std::string written_body(const scene::basic_node &node) {
    std::ostringstream out;
    node.write_definition_body(out);
    return out.str();
}

} // namespace vk38::test
