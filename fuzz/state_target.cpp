// Fuzz target: the state file's reader. The input is taken as a state file
// of the scratch work directory, which holds no database: its bytes 8-23
// are replaced by that directory's identity and its last 8 by the
// checksum of the rest (when it is long enough), so that the engine's
// changes reach the sets and their records rather than stopping at the
// identity or the checksum. A state that decodes must encode to bytes that
// decode to the same records.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "ldparms.h"
#include "logstate.h"
#include "logtools.h"

namespace {

std::uint64_t work_device = 0, work_inode = 0;

void put(std::string &bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

bool sameFiles(const LogStateSet &a, const LogStateSet &b) {
    if (a.since != b.since || a.files.size() != b.files.size())
        return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        const LogFileState &x = a.files[i], &y = b.files[i];
        if (x.path != y.path || x.device != y.device || x.inode != y.inode ||
            x.position != y.position || x.fp_length != y.fp_length || x.fp_hash != y.fp_hash)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const std::string scratch = fuzz::makeScratchDir();
    FUZZ_CHECK(scratch.size() < TEXT_SIZE);
    std::strcpy(settings_store.work_dir, scratch.c_str());
    struct stat st;
    FUZZ_CHECK(stat(scratch.c_str(), &st) == 0);
    work_device = static_cast<std::uint64_t>(st.st_dev);
    work_inode = static_cast<std::uint64_t>(st.st_ino);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.size() >= 32) {
        put(bytes, 8, work_device);
        put(bytes, 16, work_inode);
        put(bytes, bytes.size() - 8, hashBytes(bytes.data(), bytes.size() - 8));
    }
    initLogList();
    LogStateSet set;
    if (!decodeLogState(bytes, set)) {
        FUZZ_CHECK(set.files.empty());
        return 0;
    }
    FUZZ_CHECK(set.files.size() <= 1024);
    for (const LogFileState &f : set.files)
        FUZZ_CHECK(!f.path.empty() && f.path.size() < TEXT_SIZE && f.fp_length <= 4096);
    LogStateSet again;
    FUZZ_CHECK(decodeLogState(encodeLogState({set}), again));
    FUZZ_CHECK(sameFiles(set, again));
    return 0;
}
