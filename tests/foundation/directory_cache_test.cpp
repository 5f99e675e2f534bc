/*
 * Checks that resolve_file_name gives correct on-disk spellings while folders change under its
 * cached listings. The fixture clears the cache around a test and can push folder times into the
 * past, which decides whether a listing counts as settled. The hand-written tests first resolve a
 * name to load listings, then create, remove or rename entries and resolve again. The last test
 * compares the cached resolver with uncached_resolve, a plain model of the same rules, over random
 * trees that change between rounds. Relative names work here because the temporary folder is also
 * the working folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/file_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The resolver's rules without any cache, one directory scan per missed component.
std::string uncached_resolve(const std::string &requested) {
    std::string name = requested;
    to_forward_slashes(name);
    std::error_code error;
    // A name that exists as spelled comes back whole, doubled slashes included. symlink_status
    // does not follow links, so a link with a missing target still counts as existing.
    if (name.empty() || fs::exists(fs::symlink_status(name, error))) {
        return name;
    }
    std::string resolved;
    std::size_t start = 0;
    // An absolute name is built up from "/", with the scan starting after that slash. A relative
    // one starts from an empty string, which is listed as "." further down.
    if (name.front() == '/') {
        resolved = "/";
        start = 1;
    }
    // For "scenery/" the first pass ends at 7, then start becomes 8, the component is empty and
    // end equals the size, so the loop stops with "Scenery/".
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string component = name.substr(start, end - start);
        if (!component.empty()) {
            const std::string candidate = resolved + component;
            // The exact spelling wins over other matches. "." and ".." are taken as they stand
            // because a directory iterator does not list them.
            if (component == "." || component == ".." || fs::exists(fs::symlink_status(candidate, error))) {
                resolved = candidate;
            } else {
                std::string best;
                // A folder that cannot be opened or read on sets error and ends the loop without
                // throwing. The constructor clears what the failed lookup above may have left in
                // error.
                for (fs::directory_iterator it(resolved.empty() ? "." : resolved, error), stop; !error && it != stop;
                     it.increment(error)) {
                    const std::string entry = it->path().filename().string();
                    // Equal lengths are also what keeps component[i] in range in the loop below.
                    if (entry.size() != component.size()) {
                        continue;
                    }
                    bool same = true;
                    for (std::size_t i = 0; i < entry.size() && same; ++i) {
                        same = std::tolower(static_cast<unsigned char>(entry[i])) ==
                               std::tolower(static_cast<unsigned char>(component[i]));
                    }
                    // Directory order is unspecified, so the smallest name in byte order settles
                    // ties: "VE30.FIZ" comes before "Ve30.fiz" because 'E' sorts before 'e'.
                    if (same && (best.empty() || entry < best)) {
                        best = entry;
                    }
                }
                // One component without a match gives up the whole repair: the request comes back
                // with forward slashes, not with its first folders corrected.
                if (best.empty()) {
                    return name;
                }
                resolved += best;
            }
        }
        if (end == name.size()) {
            break;
        }
        // The check avoids a second slash after the root or after an empty component, so "a//b"
        // becomes "a/b".
        if (!resolved.empty() && resolved.back() != '/') {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

// Clears the cache on both sides of a test, so that listings do not carry over between tests in
// one process.
class DirectoryCache : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        clear_directory_cache();
    }
    void TearDown() override {
        clear_directory_cache();
        TempDirTest::TearDown();
    }

    // Sets every folder's modification time (the temporary folder's too) that far
    // back, so listings read now count as settled and only a stamp shows a change.
    void age_folders(std::chrono::seconds back) {
        // The time comes from the file clock itself, since last_write_time takes that clock's time
        // points.
        const auto when = fs::file_time_type::clock::now() - back;
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            // is_directory follows links, so links are ruled out; otherwise the time of a link's
            // target would be set.
            if (entry.is_directory() && !entry.is_symlink()) {
                fs::last_write_time(entry.path(), when);
            }
        }
        // The recursive iterator does not yield its own root, so the temporary folder is set
        // separately.
        fs::last_write_time(dir, when);
    }
};

TEST_F(DirectoryCache, FileCreatedInACachedFolderIsFound) {
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled listing" : "listing read just after a change");
        fs::remove_all("Depot");
        clear_directory_cache();
        write_file("Depot/Stock/Ve30.fiz", "x");
        if (settled) {
            age_folders(std::chrono::minutes(5));
        }
        ASSERT_EQ(resolve_file_name("depot/stock/ve30.fiz"), "Depot/Stock/Ve30.fiz");
        // The miss loads no new name, but it is answered from a listing that the file created
        // below makes out of date.
        EXPECT_EQ(resolve_file_name("depot/stock/gk27.fiz"), "depot/stock/gk27.fiz");

        const auto depot_time = fs::last_write_time("Depot");
        const auto stock_time = fs::last_write_time("Depot/Stock");
        write_file("Depot/Stock/GK27.Fiz", "y");
        // A new folder inside Depot makes Depot's own listing out of date too, not just that of
        // Stock.
        write_file("Depot/Yard/Pk12.fiz", "z");
        if (!settled) {
            // As on a file system whose times are too coarse to move: only the
            // listing's age tells that it may be out of date.
            fs::last_write_time("Depot", depot_time);
            fs::last_write_time("Depot/Stock", stock_time);
        }
        EXPECT_EQ(resolve_file_name("depot/stock/gk27.fiz"), "Depot/Stock/GK27.Fiz");
        EXPECT_EQ(resolve_file_name("DEPOT/yard/PK12.fiz"), "Depot/Yard/Pk12.fiz");
    }
}

TEST_F(DirectoryCache, RemovedFileIsNoLongerServed) {
    write_file("Depot/Ve30.fiz", "x");
    write_file("Depot/VE30.FIZ", "y");
    age_folders(std::chrono::minutes(5));
    ASSERT_EQ(resolve_file_name("depot/ve30.fiz"), "Depot/VE30.FIZ");
    // Removal moves Depot's time from five minutes back to now, which gives the settled listing
    // away. The second removal may come within the same clock tick as the reread, where the time
    // alone might not show it.
    fs::remove("Depot/VE30.FIZ");
    EXPECT_EQ(resolve_file_name("depot/ve30.fiz"), "Depot/Ve30.fiz");
    fs::remove("Depot/Ve30.fiz");
    EXPECT_EQ(resolve_file_name("depot/ve30.fiz"), "depot/ve30.fiz");
}

TEST_F(DirectoryCache, RenamedFolderIsNotServedFromAStaleListing) {
    write_file("Scenery/Models/Car.T3D", "car");
    age_folders(std::chrono::minutes(5));
    ASSERT_EQ(resolve_file_name("scenery/models/car.t3d"), "Scenery/Models/Car.T3D");

    // Renaming touches the working folder's time, while Models keeps its old time and contents
    // under the new path.
    fs::rename("Scenery", "Land");
    EXPECT_EQ(resolve_file_name("scenery/models/car.t3d"), "scenery/models/car.t3d");
    EXPECT_EQ(resolve_file_name("land/MODELS/car.t3d"), "Land/Models/Car.T3D");
}

TEST_F(DirectoryCache, FolderReplacedUnderTheSameNameAndTimeIsReadAgain) {
    write_file("Scenery/Models/Car.T3D", "car");
    write_file("Spare/Models/Bus.E3D", "bus");
    age_folders(std::chrono::minutes(5));
    ASSERT_EQ(resolve_file_name("scenery/models/car.t3d"), "Scenery/Models/Car.T3D");

    // The working folder and the new "Scenery/Models" keep the old times: only the
    // folder's identity tells the listings apart.
    const auto old_time = fs::last_write_time(dir);
    const auto models_time = fs::last_write_time("Scenery/Models");
    // After both renames "Scenery/Models" leads to the folder holding Bus.E3D, and Car.T3D lies
    // under "Old".
    fs::rename("Scenery", "Old");
    fs::rename("Spare", "Scenery");
    fs::last_write_time("Scenery/Models", models_time);
    // Restored last, because the renames above change the working folder's time.
    fs::last_write_time(dir, old_time);

    EXPECT_EQ(resolve_file_name("scenery/models/car.t3d"), "scenery/models/car.t3d");
    EXPECT_EQ(resolve_file_name("scenery/models/bus.e3d"), "Scenery/Models/Bus.E3D");
}

TEST_F(DirectoryCache, ClearingTheCacheDropsEveryListing) {
    write_file("Depot/Ve30.fiz", "x");
    age_folders(std::chrono::minutes(5));
    ASSERT_EQ(resolve_file_name("depot/ve30.fiz"), "Depot/Ve30.fiz");

    // A change the folder's time does not show stays unseen until the cache is cleared.
    const auto depot_time = fs::last_write_time("Depot");
    write_file("Depot/Gk27.fiz", "y");
    fs::last_write_time("Depot", depot_time);
    // Unlike the unsettled case in the first test, this listing was read when the folder was
    // already five minutes old, so its unchanged time is believed.
    EXPECT_EQ(resolve_file_name("depot/gk27.fiz"), "depot/gk27.fiz");
    clear_directory_cache();
    EXPECT_EQ(resolve_file_name("depot/gk27.fiz"), "Depot/Gk27.fiz");
}

// A tree whose names differ often only in case, so ties and exact matches both occur.
class random_tree {
public:
    // The same seed repeats the same tree and changes with a given standard library, so a failure
    // can be run again from its trace.
    explicit random_tree(unsigned seed) : random_(seed) {}

    std::string name() {
        static const char *const stems[] = {"ab", "cd", "e", "ve30", "gk27"};
        std::string text = stems[pick(std::size(stems))];
        if (pick(2) == 0) {
            text += pick(2) == 0 ? ".t3d" : ".DDS";
        }
        return recase(text);
    }

    // Only letters change, so length, slashes and digits stay and the result still matches the
    // original when case is ignored.
    std::string recase(std::string text) {
        for (char &c : text) {
            if (pick(2) == 0) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return text;
    }

    // Gives 0 to count - 1; count must not be 0, as the subtraction would wrap around.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

    void build(const fs::path &folder, int depth) {
        const std::size_t entries = 2 + pick(5);
        for (std::size_t i = 0; i < entries; ++i) {
            const fs::path path = folder / name();
            std::error_code error;
            // Only an exact repeat is skipped; names that differ in case are kept side by side
            // where the file system allows it.
            if (fs::exists(path, error)) {
                continue;
            }
            // A depth of 3 allows three levels of nested folders, the innermost holding files
            // only.
            if (depth > 0 && pick(2) == 0) {
                fs::create_directory(path);
                build(path, depth - 1);
            } else {
                std::ofstream(path) << "x";
            }
            paths.push_back(path.generic_string());
        }
    }

    // Adds, removes or renames a few entries anywhere in the tree.
    void change() {
        // paths is not updated inside this loop, so a later pick may already be gone. The error
        // codes, and a stream that merely fails to open, let such a step pass without effect.
        for (int i = 0; i < 6 && !paths.empty(); ++i) {
            const fs::path target = paths[pick(paths.size())];
            std::error_code error;
            switch (pick(3)) {
            case 0:
                std::ofstream(target.parent_path() / name()) << "new";
                break;
            case 1:
                if (!fs::is_directory(target, error)) {
                    fs::remove(target, error);
                }
                break;
            default:
                fs::rename(target, target.parent_path() / name(), error);
                break;
            }
        }
        paths.clear();
        for (const auto &entry : fs::recursive_directory_iterator(".")) {
            paths.push_back(entry.path().lexically_relative(".").generic_string());
        }
        // Iteration order is unspecified; sorting keeps later picks the same for the same seed.
        std::sort(paths.begin(), paths.end());
    }

    // Existing names in other cases, with doubled slashes, backslashes and "./", and
    // names that miss one component.
    std::vector<std::string> queries() {
        std::vector<std::string> result;
        for (const std::string &path : paths) {
            result.push_back(path);
            result.push_back(recase(path));
            std::string backslashed = recase(path);
            std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
            result.push_back("./" + backslashed);
            std::string doubled = recase(path);
            // Only the first slash is doubled; a top-level entry has none and goes in merely
            // recased.
            const std::size_t slash = doubled.find('/');
            if (slash != std::string::npos) {
                doubled.insert(slash, "/");
            }
            result.push_back(doubled);
            // No generated name ends in "x", so this last component cannot match.
            result.push_back(recase(path) + "x");
            result.push_back(recase(path) + "/" + name());
        }
        return result;
    }

    std::vector<std::string> paths;

private:
    std::mt19937 random_;
};

TEST_F(DirectoryCache, GivesTheAnswersOfTheUncachedRulesOnARandomTree) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const auto &entry : fs::directory_iterator(dir)) {
            fs::remove_all(entry.path());
        }
        // The cache is cleared per seed and not per round, so later rounds meet listings left from
        // before change().
        clear_directory_cache();
        random_tree tree(seed);
        tree.build(fs::path(), 3);

        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // Each round after a change at another settled time, so stamps must tell.
            age_folders(std::chrono::minutes(10 - round));
            for (const std::string &query : tree.queries()) {
                const std::string expected = uncached_resolve(query);
                ASSERT_EQ(resolve_file_name(query), expected) << query;
                // The second call asks again with the listings already loaded and must not differ
                // from the first.
                ASSERT_EQ(resolve_file_name(query), expected) << query << " (again)";
            }
            const std::string absolute = dir.string() + "/" + tree.recase(tree.paths.front());
            ASSERT_EQ(resolve_file_name(absolute), uncached_resolve(absolute));
            tree.change();
        }
    }
}

} // namespace
