/*
 * Checks that the build label begins with VK38; rfind limited to position 0 can match only there.
 */
#include "foundation/build_info.h"
#include "tests/support/test_support.h"

#include <string>

TEST(BuildInfo, LabelNamesTheProgram) {
    EXPECT_EQ(std::string(vk38::build_label()).rfind("VK38", 0), 0u);
}
