// A write that fails half-way, as on a full disk: for the tests of what a failed save leaves.
#pragma once

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

// Limits the size of the files the process writes for the life of the object. A write past the
// limit fails with EFBIG (the signal it would also raise is ignored meanwhile).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        rlimit limit;
        if (getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0)
            throw std::runtime_error("getrlimit failed");
        limit = m_oldLimit;
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw std::runtime_error("setrlimit failed");
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    void (*m_oldHandler)(int);
    rlimit m_oldLimit;
};
