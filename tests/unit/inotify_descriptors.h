// What the process holds of inotify, as /proc/self lists it.
#pragma once

#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The process's inotify instances: the numbers of their descriptors.
inline std::vector<std::string> InotifyDescriptors() {
    std::vector<std::string> fds;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder))
            fds.push_back(entry->d_name);
        closedir(folder);
    }
    std::vector<std::string> instances;
    for (const std::string& fd : fds) {
        char target[64];
        const ssize_t length = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, size_t(length)) == "anon_inode:inotify")
            instances.push_back(fd);
    }
    return instances;
}

// The inotify watches the process holds, as /proc/self/fdinfo lists them.
inline int InotifyWatches() {
    int watches = 0;
    for (const std::string& fd : InotifyDescriptors()) {
        std::ifstream info("/proc/self/fdinfo/" + fd);
        for (std::string line; std::getline(info, line);)
            watches += line.rfind("inotify wd:", 0) == 0;
    }
    return watches;
}
