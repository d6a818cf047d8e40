/*
 * Checks that a file replaced through the atomic write functions is found either wholly old or
 * wholly new, and that the temporaries written beside it do not pile up. Forked child processes
 * supply the hard cases: some are killed with SIGKILL during a write, and one exits at once so
 * that its process id can stand for a dead writer. A per-thread hook and a rename that cannot
 * succeed supply the failures inside one process. Each test has a folder of its own and compares
 * the sorted names left in it as well as file contents.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/Files.h"
#include "tests/engine/StorageTestSupport.h"

namespace engine {
namespace {

std::uint64_t Checksum(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::uint8_t b : bytes) {
        hash = (hash ^ b) * 1099511628211ull;
    }
    // Folding in the size keeps apart two contents of different length even if their hashes
    // agreed.
    return hash ^ bytes.size();
}

// Distinct contents of distinct sizes, so that a torn file cannot pass for any.
std::vector<std::uint8_t> Content(std::uint64_t version, std::size_t megabytes) {
    // The shift turns megabytes into bytes, 24 into 25165824, which is a multiple of 8, so the
    // loop below fills the buffer to its end.
    std::vector<std::uint8_t> bytes(megabytes << 20);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        // The version lands in the top byte of each word, so two versions differ in every group of
        // 8 bytes. Versions must stay below 256, or their high bits are shifted out.
        const std::uint64_t word = (version << 56) ^ (i * 0x9E3779B97F4A7C15ull);
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order, so the names are sorted before tests compare
    // whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Works from names alone, because a writer in another process may rename or remove an entry while
// the folder is being listed.
bool HasTemporary(const std::filesystem::path& folder) {
    for (const std::string& name : FolderNames(folder)) {
        if (name.find(".tmp-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(AtomicWrite, ProcessKilledMidWriteLeavesOldOrNewFileWhole) {
    TemporaryFolder temp;
    const std::filesystem::path target = temp.Path() / "ghost.bytes";
    const std::vector<std::vector<std::uint8_t>> contents = {Content(0, 24), Content(1, 32), Content(2, 28)};
    std::vector<std::uint64_t> sums;
    for (const auto& c : contents) {
        sums.push_back(Checksum(c));
    }
    WriteFileAtomic(target, contents[0]);

    int killedMidWrite = 0;
    // Milliseconds to wait after a temporary is first seen, so that the kills fall at different
    // depths of a write.
    const int delaysMs[] = {0, 1, 3, 7, 15, 0};
    for (int delay : delaysMs) {
        SCOPED_TRACE("delay " + std::to_string(delay) + " ms");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must end in _exit: an exception leaving this block would carry a second
            // copy of the test run onwards.
            try {
                // Starts at 1 because contents[0] is already in place; the rounds then write
                // contents 1, 2, 0, 1 and so on.
                for (std::size_t round = 1;; ++round) {
                    WriteFileAtomic(target, contents[round % contents.size()]);
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        // Kill once a write is under way, a little into it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline keeps a child that never gets to write from hanging the test.
        while (!HasTemporary(temp.Path()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Once the wait returns the child is gone, so nothing changes the folder while it is
        // examined.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself";

        const std::uint64_t sum = Checksum(ReadFileBytes(target));
        EXPECT_TRUE(sum == sums[0] || sum == sums[1] || sum == sums[2]) << "torn file";
        // A temporary still present shows that the kill came before that write was finished.
        if (HasTemporary(temp.Path())) {
            ++killedMidWrite;
        }
        // The next write clears what the killed writer left behind.
        WriteFileAtomic(target, contents[0]);
        EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"ghost.bytes"});
    }
    // Otherwise the test never hit the window it is about.
    EXPECT_GT(killedMidWrite, 0);
}

// Only the temporaries of the same target whose writer is gone are removed: a
// live process may be writing its own, and other files' are theirs to clear.
TEST(AtomicWrite, StaleTemporariesOfTheTargetGoAtTheNextWrite) {
    TemporaryFolder temp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    // An ended child keeps its process id until it is waited for, so the id counts as dead only
    // after this call.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(::getpid());
    // Each name misses the pattern in one way: another target, a living writer, no number where
    // the process id belongs, and no leading dot.
    const std::vector<std::string> kept = {".other.json.tmp-" + dead + "-1", ".settings.json.tmp-" + alive + "-999999",
                                           ".settings.json.tmp-x-1", "settings.json.tmp-" + dead + "-1"};
    for (const std::string& name : kept) {
        WriteFileTextAtomic(temp.Path() / name, "kept", Bom::Without);
    }
    WriteFileTextAtomic(temp.Path() / (".settings.json.tmp-" + dead + "-4"), "stale", Bom::Without);
    WriteFileTextAtomic(temp.Path() / (".settings.json.tmp-" + dead + "-12"), "stale", Bom::Without);

    WriteFileTextAtomic(temp.Path() / "settings.json", "new", Bom::Without);
    std::vector<std::string> expected = kept;
    expected.push_back("settings.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(temp.Path()), expected);
}

TEST(AtomicWrite, FailureBeforeRenameKeepsOldFileAndLeavesNoTemporary) {
    TemporaryFolder temp;
    const std::filesystem::path target = temp.Path() / "settings.json";
    WriteFileTextAtomic(target, "old", Bom::With);

    bool hookRan = false;
    // The hook runs once the temporary is written and before the rename, which makes it the last
    // point where a failure must leave the old file alone.
    SetAtomicWriteHookForThisThread([&](const std::filesystem::path& temporary) {
        hookRan = true;
        EXPECT_EQ(temporary.parent_path(), temp.Path());
        EXPECT_EQ(ReadFileText(temporary), "new and longer");  // complete before the rename
        throw std::runtime_error("injected failure");
    });
    EXPECT_THROW(WriteFileTextAtomic(target, "new and longer", Bom::With), std::runtime_error);
    // The hook stays set for the thread and refers to locals of this test, so it has to be cleared
    // before the next write and before the test returns.
    SetAtomicWriteHookForThisThread(nullptr);

    EXPECT_TRUE(hookRan);
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"settings.json"});

    WriteFileTextAtomic(target, "new", Bom::With);  // the seam is gone
    EXPECT_EQ(ReadFileText(target), "new");
    EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicWrite, FailedRenameLeavesNoTemporary) {
    TemporaryFolder temp;
    // A file cannot be renamed over a directory, so the write fails at its very last step, after
    // the temporary exists.
    std::filesystem::create_directories(temp.Path() / "target" / "child");
    EXPECT_THROW(WriteFileAtomic(temp.Path() / "target", std::vector<std::uint8_t>{1, 2, 3}),
                 std::filesystem::filesystem_error);
    EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"target"});
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "target" / "child"));
}

}  // namespace
}  // namespace engine
