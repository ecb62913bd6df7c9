#pragma once
// Lowers this process's file-size limit (RLIMIT_FSIZE) for one scope, as a full disk would stop a write: a write
// past `bytes` fails with EFBIG (SIGXFSZ is ignored meanwhile). The old limit and signal action come back at the
// end of the scope. Process-wide: for tests that run alone in their process (ctest runs each test so).
#include <sys/resource.h>

#include <csignal>

namespace ZKTest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_Old;
        lowered.rlim_cur = bytes;
        m_Ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return m_Ok; }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = SIG_DFL;
    bool m_Ok = false;
};

}  // namespace ZKTest
