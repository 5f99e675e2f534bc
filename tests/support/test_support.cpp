/*
 * Gives tests a private place to work and a repeatable start. A global environment moves the whole
 * binary into a scratch directory and a listener reseeds the shared random engine before each
 * test; both register themselves before main runs. TempDirTest then nests a further directory per
 * test inside that arrangement, and its file helpers work below it. The working directory is
 * process-wide state, so each level saves the previous one and returns to it before deleting its
 * own.
 */
#include "tests/support/test_support.h"

#include "foundation/config.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk38::test {

namespace fs = std::filesystem;

namespace {

// Every test binary runs in a scratch working directory of its own, so a test
// that writes logs or files without TempDirTest never litters the tree it was
// started from; ctest runs each test as its own process, so this is per test.
// Each test also starts from the same random sequence.
class scratch_environment : public ::testing::Environment {
public:
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("vk38-run-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    // The error_code overloads keep a failed clean-up from throwing after the tests have finished.
    void TearDown() override {
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(dir_, ec);
    }

private:
    fs::path previous_;
    fs::path dir_;
};

class seed_listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { Global.random_engine.seed(test_seed); }
};

// Initialising this constant does the registration; GoogleTest takes ownership of both objects, so
// they are not deleted here.
[[maybe_unused]] const bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new scratch_environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new seed_listener);
    return true;
}();

} // namespace

void TempDirTest::SetUp() {
    static std::atomic<unsigned> counter{0};
    auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise become nested
    // directories: "Names/UnsafeNames.X/0" turns into "Names_UnsafeNames.X_0".
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    }
    dir = fs::temp_directory_path() /
          ("vk38-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    previous_ = fs::current_path();
    fs::current_path(dir);
}

void TempDirTest::TearDown() {
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

fs::path TempDirTest::write_file(const fs::path &relative, std::string_view content) {
    fs::path path = dir / relative;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

std::string TempDirTest::read_file(const fs::path &relative) const {
    std::ifstream in(dir / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

guarded_fifo::guarded_fifo(const fs::path &path) : path_(path.string()) {
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the FIFO " << path_;
        return;
    }
    // Every 50 ms the thread tries a non-blocking open for writing, until the destructor sets
    // done_.
    releaser_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(lock_);
        while (!wake_.wait_for(hold, std::chrono::milliseconds(50), [this] { return done_; })) {
            // Succeeds only while a reader waits in its open.
            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    });
}

guarded_fifo::~guarded_fifo() {
    {
        // Setting the flag under the lock keeps the change from falling between the thread's check
        // and its wait.
        const std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
    }
    wake_.notify_one();
    // No thread was started if the FIFO could not be made.
    if (releaser_.joinable()) {
        releaser_.join();
    }
}

fs::path source_dir() {
    if (char const *env = std::getenv("VK38_SOURCE_DIR"))
        return env;
    // Three steps up from tests/support/test_support.cpp give the root.
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

fs::path binary_dir() {
    if (char const *env = std::getenv("VK38_BINARY_DIR"))
        return env;
    return fs::current_path();
}

fs::path artifacts_dir() {
    return source_dir() / "build" / "test-artifacts";
}

} // namespace vk38::test

namespace vk38::test {

void TempDirTest::write_textures(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        // The length is given because the literal holds zero bytes, at which a plain C string
        // would end: 4 + 4 + 4 + 3 = 15.
        write_file(std::string(name) + ".tex", std::string("RGB \1\0\0\0\1\0\0\0\x60\x60\x60", 15));
    }
}

} // namespace vk38::test
