#pragma once
// Drops the calling thread's power to bypass file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER,
// which root has) for one scope, so that a test of an unreadable file or a read-only folder runs as root too; the
// saved set comes back at the end of the scope. Per thread: threads started meanwhile inherit the reduced set,
// threads already running keep theirs. Without the capability calls nothing changes; a test that depends on the
// drop checks that the permission now holds (an access or an open that fails) and skips otherwise.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZKTest {

class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        if (::syscall(SYS_capget, &m_Header, m_Saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_Saved[0], m_Saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_Dropped = ::syscall(SYS_capset, &m_Header, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (m_Dropped) ::syscall(SYS_capset, &m_Header, m_Saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_Saved[2]{};
    bool m_Dropped = false;
};

}  // namespace ZKTest
