/*
 * Gives file tests a private folder and small helpers to look at what is in it. SetUp creates the
 * folder and stores its path in m_dir, from which PathIn builds the paths tests use; TearDown
 * removes the tree again. A derived fixture that overrides either method has to call the one here
 * as well.
 */
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// just like an empty file.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The permission bits of what is at `path`, a link not followed.
inline mode_t PermissionBits(const std::string& path) {
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return status.st_mode & 07777;
}

inline bool IsRegularFile(const std::string& path) {
    struct stat status;
    // lstat does not follow links, so a link to a regular file gives false, as does a missing
    // path.
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Gives each test its own empty folder and removes it, with whatever the test left, afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. The string is not const because mkdtemp writes the
        // chosen name over the six X's.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/logmon-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Resolved, so paths compare equal to what getcwd() reports inside the folder.
        char* resolved = realpath(pattern.c_str(), nullptr);
        ASSERT_NE(resolved, nullptr);
        m_dir = resolved;
        std::free(resolved);
    }

    void TearDown() override {
        // Empty when SetUp failed before it had a folder; then there is nothing to remove.
        if (!m_dir.empty()) {
            RemoveTree(m_dir);
        }
    }

    std::string PathIn(const std::string& name) const { return m_dir + "/" + name; }
    const std::string& Dir() const { return m_dir; }

    // Names in `dir`, without "." and "..".
    static std::vector<std::string> ListDir(const std::string& dir) {
        std::vector<std::string> names;
        DIR* stream = opendir(dir.c_str());
        if (stream == nullptr) {
            return names;
        }
        while (dirent* entry = readdir(stream)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(stream);
        return names;
    }

private:
    static void RemoveTree(const std::string& path) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            // A test may have taken away the folder's permissions, without which its entries could
            // be neither listed nor removed.
            chmod(path.c_str(), 0700);
            // ListDir has gathered the names and closed the folder before the first one is
            // removed, so deleting does not disturb the listing.
            for (const std::string& name : ListDir(path)) {
                RemoveTree(path + "/" + name);
            }
            rmdir(path.c_str());
        } else {
            // A link is removed itself, because lstat reported the link and not its target; what
            // it points to stays untouched.
            unlink(path.c_str());
        }
    }

    std::string m_dir;
};
