// Copying bytes between open files inside the kernel where it can.
#include "filecopy.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

bool copyFileBytes(int in, std::uint64_t from, std::uint64_t size, int out) {
    auto at = static_cast<off_t>(from);
    while (size > 0) {
        ssize_t n = copy_file_range(in, &at, out, nullptr, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not between these files, or cut short: plain reads do the rest
        size -= static_cast<std::uint64_t>(n);
    }
    char buf[1 << 16];
    while (size > 0) {
        ssize_t n = pread(in, buf, std::min<std::uint64_t>(size, sizeof buf), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
        at += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}
