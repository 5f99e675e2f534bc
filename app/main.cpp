#include "foundation/build_info.h"

#include <cstdio>

int main() {
    std::printf("%s\n", vk38::build_label());
    std::fprintf(stderr, "vk38: cannot open a scenario yet\n");
    return 0;
}
