// The site database file webtally.db: reading it into the store and
// writing the store back.
//
// webtally.db is written and read field by field, little-endian, with the
// record sizes below; link fields are written as zero and ignored on reading.
// A save goes to a temporary file in the work directory that is renamed over
// the database only once it is complete, so a failed save keeps the old file.
#include "dbfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "pool.h"
#include "sitetool.h"
#include "tempfile.h"
#include "threads.h"
#include "tstamp.h"

namespace {

// What the save knows of the database file as it was loaded, so that it
// can copy the records of the visitors that did not change from that file
// instead of formatting them again. The loaded visitors are the first of
// the list, in file order.
struct LoadedFile {
    bool usable = false; // the file was read whole into an empty list
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    VisitorEntryBlock *first = nullptr;    // the first loaded visitor
    std::vector<std::uint64_t> visitor_at; // file position of each loaded visitor; then the end
    // Per loaded visitor: its record is not the one a save would write
    // (fields a save writes as zero are not, its day count was 0, ...).
    // One byte each, so that the threads of a load can set them.
    std::vector<char> irregular;
} loaded;

// ---- Byte helpers -----------------------------------------------------------

// clang-format off
constexpr std::size_t HEADER_RECORD_SIZE  = 56;
constexpr std::size_t LOG_RECORD_SIZE     = 262;
constexpr std::size_t PAGE_RECORD_SIZE    = 520;
constexpr std::size_t VISITOR_RECORD_SIZE = 92;
constexpr std::size_t DAY_RECORD_SIZE     = 18;
// clang-format on

using Byte = unsigned char;

void putU16(Byte *p, Ushort v) {
    p[0] = static_cast<Byte>(v);
    p[1] = static_cast<Byte>(v >> 8);
}
void putU32(Byte *p, Uint v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<Byte>(v >> (8 * i));
}
Ushort getU16(const Byte *p) { return static_cast<Ushort>(p[0] | (p[1] << 8)); }
Uint getU32(const Byte *p) {
    return static_cast<Uint>(p[0]) | static_cast<Uint>(p[1]) << 8 | static_cast<Uint>(p[2]) << 16 |
           static_cast<Uint>(p[3]) << 24;
}
// A text field of size bytes: the text (at most size - 1 bytes), then zeros.
void putText(Byte *p, const Char *text, std::size_t size) {
    std::size_t n = strnlen(text, size - 1);
    std::memcpy(p, text, n);
    std::memset(p + n, 0, size - n);
}
// The text of a field up to its first NUL; a field without one gives its
// first size - 1 bytes, so dest (size bytes) always ends in a NUL.
void getText(const Byte *p, std::size_t size, Char *dest) {
    std::size_t n = strnlen(reinterpret_cast<const Char *>(p), size - 1);
    std::memcpy(dest, p, n);
    dest[n] = 0;
}
void putStamp(Byte *p, const TimeStamp &t) {
    putU16(p, t.year);
    putU16(p + 2, t.month);
    putU16(p + 4, t.day);
    putU16(p + 6, t.hour);
    putU16(p + 8, t.minute);
    putU16(p + 10, t.second);
}
TimeStamp getStamp(const Byte *p) {
    return {getU16(p), getU16(p + 2), getU16(p + 4), getU16(p + 6), getU16(p + 8), getU16(p + 10)};
}

bool databasePath(std::string &path) { return joinPath(work_dir, DATABASE_FILE_NAME, path); }

// Reads records through a buffer of its own, so that a record costs a copy
// rather than a call into the C library. It reads from file position at
// on, without moving the descriptor's position, so that several readers
// may read one descriptor at once.
class RecordReader {
  public:
    explicit RecordReader(int fd, std::uint64_t at = 0) : fd_(fd), position_(at) {}

    // true with the next size bytes in rec; false when the file ends first.
    bool read(Byte *rec, std::size_t size) {
        if (end_ - pos_ < size) {
            std::memmove(buf_, buf_ + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
            end_ += readFully(fd_, buf_ + end_, sizeof buf_ - end_,
                              static_cast<off_t>(position_ + end_));
            if (end_ < size)
                return false;
        }
        std::memcpy(rec, buf_ + pos_, size);
        pos_ += size;
        position_ += size;
        return true;
    }

    // Bytes handed out so far: the file position of the next record.
    std::uint64_t position() const { return position_; }

  private:
    int fd_;
    std::uint64_t position_ = 0;
    Byte buf_[1 << 16]; // bytes [pos_, end_) are read and not yet handed out
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// Takes the records of the file in file order, through a buffer of its
// own, and either compares them with the bytes of an existing file or
// writes them to a new one. A save that would write the bytes the file
// already holds is thus found out without a copy of the whole store.
class RecordWriter {
  public:
    enum class Mode { COMPARE, WRITE };
    RecordWriter(int fd, Mode mode) : fd_(fd), mode_(mode) {}

    // false when a write failed or, when comparing, the file differs.
    bool write(const Byte *rec, std::size_t size) {
        while (size > 0) {
            if (len_ == sizeof buf_ && !drain())
                return false;
            std::size_t n = std::min(size, sizeof buf_ - len_);
            std::memcpy(buf_ + len_, rec, n);
            len_ += n;
            taken_ += n;
            rec += n;
            size -= n;
        }
        return true;
    }

    // Bytes taken so far.
    std::uint64_t taken() const { return taken_; }

    // Hands out what the buffer holds now.
    bool flush() { return drain(); }

    // Hands out the rest. true when every byte was written, or when the
    // file held exactly the records (and nothing after them).
    bool finish() {
        if (!drain())
            return false;
        if (mode_ == Mode::WRITE)
            return true;
        Byte extra;
        return readFully(fd_, &extra, 1) == 0;
    }

  private:
    bool drain() {
        bool ok;
        if (mode_ == Mode::WRITE) {
            int err = writeAll(fd_, buf_, len_);
            errno = err;
            ok = err == 0;
            written_ += len_;
            // The file goes to the disk while the rest is written, so that
            // the fsync before it is put in place has less left to wait
            // for. Only a hint: that fsync tells what failed.
            if (ok && written_ - started_ >= WRITE_BACK_STEP) {
                (void)sync_file_range(fd_, static_cast<off_t>(started_),
                                      static_cast<off_t>(written_ - started_),
                                      SYNC_FILE_RANGE_WRITE);
                started_ = written_;
            }
        } else {
            ok = readFully(fd_, file_, len_) == len_ && std::memcmp(file_, buf_, len_) == 0;
        }
        len_ = 0;
        return ok;
    }

    static constexpr std::uint64_t WRITE_BACK_STEP = std::uint64_t{4} << 20;

    int fd_;
    Mode mode_;
    std::uint64_t taken_ = 0;
    std::uint64_t written_ = 0; // WRITE mode: bytes written
    std::uint64_t started_ = 0; // WRITE mode: bytes whose write to the disk was started
    Byte buf_[1 << 16];         // bytes [0, len_) are taken and not yet handed out
    std::size_t len_ = 0;
    Byte file_[1 << 16]; // when comparing: the file's bytes of the same place
};

// The bytes of the loaded file in order of position, through a buffer of
// its own, so that a save copies the unchanged records of that file with a
// few large reads rather than a call for each run of them.
class ByteSource {
  public:
    explicit ByteSource(int fd) : fd_(fd), buf_(std::size_t{1} << 18) {}

    // Appends the size bytes from file position from to f; a later copy
    // starts no earlier than this one ends. false when the file ends first
    // (errno ENODATA, or the read's) or f fails.
    bool copyTo(RecordWriter &f, std::uint64_t from, std::uint64_t size) {
        while (size > 0) {
            if (from < base_ || from >= base_ + len_) {
                base_ = from;
                len_ = readFully(fd_, buf_.data(), buf_.size(), static_cast<off_t>(from));
                if (len_ == 0) {
                    errno = errno != 0 ? errno : ENODATA;
                    return false;
                }
            }
            std::size_t at = static_cast<std::size_t>(from - base_);
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, len_ - at));
            if (!f.write(buf_.data() + at, n))
                return false;
            from += n;
            size -= n;
        }
        return true;
    }

  private:
    int fd_;
    std::vector<Byte> buf_;
    std::uint64_t base_ = 0; // file position of buf_[0]
    std::size_t len_ = 0;    // bytes held
};

// Reads count day records (at least one when at_least_one) into a new list
// of nodes, each from take() (null when memory ran out). 0, or
// incomplete_code / no_memory_code.
template <typename Take>
Int readDayList(RecordReader &f, Uint count, bool at_least_one, const Take &take,
                TimeStampBlock *&head, Int incomplete_code, Int no_memory_code,
                bool *irregular = nullptr, DayListTail *tail = nullptr) {
    head = nullptr;
    TimeStampBlock *last = nullptr;
    Byte rec[DAY_RECORD_SIZE];
    for (Uint read = 0; read < count || (at_least_one && read == 0); ++read) {
        if (!f.read(rec, DAY_RECORD_SIZE)) {
            head = nullptr;
            return incomplete_code;
        }
        TimeStampBlock *node = take();
        if (node == nullptr) {
            head = nullptr;
            return no_memory_code;
        }
        *node = TimeStampBlock{nullptr, getStamp(rec + 4), getU16(rec + 16)};
        if (irregular != nullptr && getU32(rec) != 0)
            *irregular = true;
        if (tail != nullptr && last != nullptr &&
            compareDates(node->access_time, last->access_time) <= 0)
            tail->ascending = false;
        (last == nullptr ? head : last->next) = node;
        last = node;
    }
    if (tail != nullptr)
        tail->last = last;
    return 0;
}

Int loadPages(RecordReader &f, Uint count) {
    Byte rec[PAGE_RECORD_SIZE];
    Char page_id[TEXT_SIZE];
    for (Uint i = 0; i < count; ++i) {
        if (!f.read(rec, PAGE_RECORD_SIZE))
            return -3;
        getText(rec, TEXT_SIZE, page_id);
        TimeStampBlock *days = nullptr;
        if (Int code = readDayList(
                f, getU32(rec + 512), false, [] { return pageDayNodes().take(); }, days, -5, -4))
            return code;
        setPageDays(page_id, days); // dropped when the page is no longer configured
    }
    return 0;
}

// true when a save would write the visitor record rec back as it is: the
// fields it writes as zero are zero, the name ends in a NUL followed by
// zeros, and the day count is not 0 (which a load reads as 1).
bool regularVisitorRecord(const Byte *rec) {
    std::size_t n = strnlen(reinterpret_cast<const Char *>(rec + 4), SITE_ID_SIZE);
    if (getU32(rec) != 0 || getU32(rec + 88) != 0 || getU32(rec + 84) == 0 || n == SITE_ID_SIZE)
        return false;
    for (std::size_t i = 4 + n; i < 84; ++i)
        if (rec[i] != 0)
            return false;
    return true;
}

// Reads the visitor record at f's position and its days into v, the day
// nodes from take(); irregular tells whether a save would write the record
// otherwise (regularVisitorRecord), tail describes the day list. 0, or -7
// / -9 for a record / day record cut short, -8 when memory ran out.
template <typename Take>
Int readVisitor(RecordReader &f, VisitorEntryBlock *v, const Take &take, bool &irregular,
                DayListTail &tail) {
    Byte rec[VISITOR_RECORD_SIZE];
    if (!f.read(rec, VISITOR_RECORD_SIZE))
        return -7;
    getText(rec + 4, SITE_ID_SIZE, v->site_id);
    v->time_entries = getU32(rec + 84);
    irregular = !regularVisitorRecord(rec);
    tail = DayListTail{};
    return readDayList(f, v->time_entries, true, take, v->time_list, -9, -8, &irregular, &tail);
}

// ---- A load on several threads ----------------------------------------------
//
// The visitor records are most of the file. Where each one starts follows
// from the day counts of those before it, so one pass that reads only the
// counts finds them all; then each thread reads a slice of them into
// records and day nodes set aside for it in the order of the file, so that
// the store is laid out in memory as a serial load lays it out.

std::uint64_t parallel_load_min_bytes = 1 << 20; // fewer visitor bytes: one thread
unsigned load_threads = 0;                       // 0: runThreads()

// Scratch memory of a load, count Ts (zeroed), mapped apart from the heap
// and unmapped when it goes. Heap blocks this large would be mapped too,
// but giving one back raises the size from which the heap maps blocks, and
// the scan that follows would then keep the blocks its tables outgrow,
// which makes the run's peak larger.
template <typename T> class Scratch {
  public:
    explicit Scratch(std::size_t count) : bytes_(std::max<std::size_t>(count, 1) * sizeof(T)) {
        void *p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<T *>(p);
    }
    ~Scratch() { munmap(data_, bytes_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    T *data() const { return data_; }
    T &operator[](std::size_t i) const { return data_[i]; }

  private:
    std::size_t bytes_;
    T *data_;
};

// Where each of count visitor records starts, from position start of fd
// on, and then where the last one ends (count + 1 positions in at), with
// the day records of all of them in days. false when the file of size
// bytes ends inside one of them or cannot be read: the serial load then
// finds out which.
bool findVisitorRecords(int fd, std::uint64_t start, Uint count, std::uint64_t size,
                        std::vector<std::uint64_t> &at, std::uint64_t &days) {
    constexpr std::size_t COUNT_END = 88; // a visitor's day count ends there
    constexpr std::size_t BUFFER = std::size_t{1} << 18;
    Scratch<Byte> buf(BUFFER);
    at.reserve(std::size_t{count} + 1);
    std::uint64_t base = 0; // file position of buf[0]
    std::size_t len = 0;
    std::uint64_t pos = start;
    days = 0;
    for (Uint i = 0; i < count; ++i) {
        if (pos + COUNT_END > base + len) {
            base = pos;
            len = readFully(fd, buf.data(), BUFFER, static_cast<off_t>(pos));
            if (len < COUNT_END)
                return false;
        }
        Uint n = std::max<Uint>(getU32(buf.data() + (pos - base) + 84), 1); // 0 is read as 1
        at.push_back(pos);
        pos += VISITOR_RECORD_SIZE + DAY_RECORD_SIZE * std::uint64_t{n};
        if (pos > size)
            return false;
        days += n;
    }
    at.push_back(pos);
    return true;
}

// Loads the count visitors from position start of fd (size bytes) on the
// run's threads, as the serial load reads a file that holds them all
// whole, tracking them in loaded. false, with the store as it was, when
// that cannot be done: the file ends inside a record or cannot be read,
// there are no threads or no memory. Never when the file is small.
bool loadVisitorsInParallel(int fd, std::uint64_t start, Uint count, std::uint64_t size) {
    unsigned threads = load_threads != 0 ? load_threads : runThreads();
    if (threads < 2 || count < threads || size - start < parallel_load_min_bytes)
        return false;
    // Every visitor takes a visitor record and at least one day record: a
    // count the file cannot hold (a damaged header) is left to the serial
    // load to refuse, before anything is sized by it.
    if ((size - start) / (VISITOR_RECORD_SIZE + DAY_RECORD_SIZE) < count)
        return false;
    try {
        std::vector<std::uint64_t> at;
        std::uint64_t days = 0;
        if (!findVisitorRecords(fd, start, count, size, at, days))
            return false;
        Scratch<DayListTail> tails(count);
        Scratch<Uint> hashes(count);
        std::vector<char> irregular(count);
        VisitorEntryBlock *records = nullptr;
        TimeStampBlock *nodes = nullptr;
        if (!takeLoadedRecords(count, static_cast<std::size_t>(days), records, nodes))
            return false;
        // Slices of about the same bytes each; a visitor's first day node
        // follows from its position, as every record before it holds one
        // visitor record and day records.
        auto firstDay = [&](std::size_t i) {
            return (at[i] - start - VISITOR_RECORD_SIZE * i) / DAY_RECORD_SIZE;
        };
        std::vector<std::size_t> first(threads + 1, count);
        for (unsigned t = 0; t < threads; ++t)
            first[t] = static_cast<std::size_t>(
                std::lower_bound(at.begin(), at.end() - 1, start + (size - start) / threads * t) -
                at.begin());
        first[0] = 0;
        std::vector<char> failed(threads, 0);
        // One more thread makes the index ready while the others read.
        bool started = runOnThreads(threads + 1, [&](unsigned t) {
            if (t == threads) {
                beginLoadingVisitors(count);
                return;
            }
            auto reader = std::make_unique<RecordReader>(fd, at[first[t]]);
            // Never past the slice's own nodes, even when the file changes.
            TimeStampBlock *node = nodes + firstDay(first[t]);
            TimeStampBlock *const end = nodes + firstDay(first[t + 1]);
            auto take = [&node, end] { return node == end ? nullptr : node++; };
            for (std::size_t i = first[t]; i < first[t + 1]; ++i) {
                VisitorEntryBlock *v = records + i;
                *v = VisitorEntryBlock{};
                bool odd = false;
                // Each record where the pass over the counts found it, and
                // the slice ends where the next one starts: else the file
                // changed since.
                if (reader->position() != at[i] ||
                    readVisitor(*reader, v, take, odd, tails[i]) != 0 ||
                    (i + 1 == first[t + 1] && reader->position() != at[i + 1])) {
                    failed[t] = 1;
                    return;
                }
                v->next = i + 1 < count ? v + 1 : nullptr;
                irregular[i] = odd ? 1 : 0;
                hashes[i] = hashSiteName(v->site_id);
            }
        });
        if (!started || std::find(failed.begin(), failed.end(), 1) != failed.end())
            return false;
        appendLoadedVisitors(records, count, tails.data(), hashes.data());
        loaded.visitor_at = std::move(at);
        loaded.irregular = std::move(irregular);
        loaded.first = records;
        loaded.usable = true;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// track: the positions and regularity of the records go to loaded.
Int loadVisitors(RecordReader &f, int fd, Uint count, bool track, std::uint64_t file_size) {
    if (track && loadVisitorsInParallel(fd, f.position(), count, file_size))
        return 0;
    // Room for as many as the file can hold, whatever its count says.
    beginLoadingVisitors(static_cast<std::size_t>(
        std::min<std::uint64_t>(count, file_size / (VISITOR_RECORD_SIZE + DAY_RECORD_SIZE))));
    auto take = [] { return visitorDayNodes().take(); };
    for (Uint i = 0; i < count; ++i) {
        std::uint64_t at = f.position();
        VisitorEntryBlock *v = takeVisitorRecord();
        if (v == nullptr)
            return -6;
        bool irregular = false;
        DayListTail tail;
        if (Int code = readVisitor(f, v, take, irregular, tail))
            return code;
        if (track) {
            try {
                loaded.visitor_at.push_back(at);
                loaded.irregular.push_back(irregular ? 1 : 0);
            } catch (const std::bad_alloc &) {
                track = false;
                loaded = LoadedFile{};
            }
        }
        appendLoadedVisitor(v, tail);
        if (track && loaded.first == nullptr)
            loaded.first = v;
    }
    if (track) {
        try {
            loaded.visitor_at.push_back(f.position());
        } catch (const std::bad_alloc &) {
            loaded = LoadedFile{};
            return 0;
        }
        loaded.usable = true;
    }
    return 0;
}

bool writeDayList(RecordWriter &f, const TimeStampBlock *node) {
    Byte rec[DAY_RECORD_SIZE];
    for (; node != nullptr; node = node->next) {
        putU32(rec, 0);
        putStamp(rec + 4, node->access_time);
        putU16(rec + 16, node->access_count);
        if (!f.write(rec, DAY_RECORD_SIZE))
            return false;
    }
    return true;
}

// Writes the header, the log records and the pages with their days to f:
// everything before the visitors.
bool writeHead(RecordWriter &f) {
    Byte header[HEADER_RECORD_SIZE];
    putText(header, site_db.version, sizeof site_db.version);
    putStamp(header + 32, site_db.last_access);
    putU32(header + 44, site_db.log_entries);
    putU32(header + 48, site_db.page_entries);
    putU32(header + 52, site_db.visitor_entries);
    if (!f.write(header, sizeof header))
        return false;

    Byte log_rec[LOG_RECORD_SIZE];
    for (const LogEntryBlock &log : log_list) {
        if (log.logname[0] == 0)
            continue;
        putText(log_rec, log.logname, TEXT_SIZE);
        putU32(log_rec + 256, static_cast<Uint>(log.offset));
        putU16(log_rec + 260, log.log_type);
        if (!f.write(log_rec, sizeof log_rec))
            return false;
    }

    Byte page_rec[PAGE_RECORD_SIZE];
    countPageDays();
    for (const PageEntryBlock &page : page_list) {
        if (page.page_id[0] == 0)
            continue;
        putText(page_rec, page.page_id, TEXT_SIZE);
        putText(page_rec + 256, page.page_label, TEXT_SIZE);
        putU32(page_rec + 512, page.time_entries);
        putU32(page_rec + 516, 0);
        if (!f.write(page_rec, sizeof page_rec) || !writeDayList(f, page.time_list))
            return false;
    }
    return true;
}

bool writeVisitor(RecordWriter &f, VisitorEntryBlock *v) {
    Byte visitor_rec[VISITOR_RECORD_SIZE];
    countVisitorDays(v);
    putU32(visitor_rec, 0);
    putText(visitor_rec + 4, v->site_id, SITE_ID_SIZE);
    putU32(visitor_rec + 84, v->time_entries);
    putU32(visitor_rec + 88, 0);
    return f.write(visitor_rec, sizeof visitor_rec) && writeDayList(f, v->time_list);
}

// Writes the header and every record of the store to f.
bool writeDatabase(RecordWriter &f) {
    if (!writeHead(f))
        return false;
    for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        if (!writeVisitor(f, v))
            return false;
    return true;
}

// The loaded file at fd, when it is the one loaded and its visitors are
// still the list's first ones.
bool isLoadedFile(int fd) {
    struct stat st;
    return loaded.usable && site_visitors == loaded.first &&
           visitorsChangedSinceLoad() != nullptr && fstat(fd, &st) == 0 &&
           st.st_dev == loaded.device && st.st_ino == loaded.inode && st.st_size == loaded.size &&
           st.st_mtim.tv_sec == loaded.modified.tv_sec &&
           st.st_mtim.tv_nsec == loaded.modified.tv_nsec;
}

// The same as writeDatabase, but the records of loaded visitors that did
// not change since are copied from the loaded file old, several in a row
// at a time. Byte for byte the same file.
bool writeDatabaseCopying(RecordWriter &f, int old) {
    if (!writeHead(f))
        return false;
    ByteSource source(old);
    std::vector<const VisitorEntryBlock *> &changed = *visitorsChangedSinceLoad();
    std::sort(changed.begin(), changed.end());
    const std::size_t count = loaded.visitor_at.size() - 1;
    auto unchanged = [&](std::size_t i, const VisitorEntryBlock *v) {
        return i < count && !loaded.irregular[i] &&
               !std::binary_search(changed.begin(), changed.end(), v);
    };
    std::size_t i = 0;
    for (VisitorEntryBlock *v = site_visitors; v != nullptr;) {
        if (!unchanged(i, v)) {
            if (!writeVisitor(f, v))
                return false;
            v = v->next;
            ++i;
            continue;
        }
        std::size_t first = i;
        for (; v != nullptr && unchanged(i, v); v = v->next)
            ++i;
        std::uint64_t from = loaded.visitor_at[first];
        if (!source.copyTo(f, from, loaded.visitor_at[i] - from))
            return false;
    }
    return true;
}

} // namespace

Int loadSiteDatabase() {
    std::string path;
    if (!databasePath(path))
        return 1;
    // Opened as every file a run reads (fileio), so that a FIFO or a device
    // in its place cannot stall the run. Only a missing file is a first run:
    // a database that is there but cannot be read must not be replaced by an
    // empty one.
    std::string why;
    UniqueFd fd(openRegularFile(path, readPolicy(work_dir), why));
    if (!fd)
        return errno == ENOENT ? 1 : -1;
    RecordReader records(fd.get());
    // Only a file read whole into an empty list can be copied from later.
    loaded = LoadedFile{};
    struct stat st;
    bool known = fstat(fd.get(), &st) == 0;
    bool track = site_visitors == nullptr && known;
    if (track) {
        loaded.device = st.st_dev;
        loaded.inode = st.st_ino;
        loaded.size = st.st_size;
        loaded.modified = st.st_mtim;
    }

    Byte header[HEADER_RECORD_SIZE];
    if (!records.read(header, sizeof header))
        return -1;
    getText(header, sizeof site_db.version, site_db.version);
    site_db.last_access = getStamp(header + 32);
    site_db.log_entries = getU32(header + 44);
    site_db.page_entries = getU32(header + 48);
    site_db.visitor_entries = getU32(header + 52);

    Byte log_rec[LOG_RECORD_SIZE];
    Char logname[TEXT_SIZE];
    for (Uint i = 0; i < site_db.log_entries; ++i) {
        if (!records.read(log_rec, sizeof log_rec))
            return -2;
        getText(log_rec, TEXT_SIZE, logname);
        // Only web logs are ever listed, so every stored position is offered as one.
        updateLogInLogList(logname, LOGTYPE_WWW, static_cast<Long>(getU32(log_rec + 256)));
    }
    if (Int code = loadPages(records, site_db.page_entries))
        return code;
    return loadVisitors(records, fd.get(), site_db.visitor_entries, track,
                        known ? static_cast<std::uint64_t>(st.st_size) : 0);
}

Int saveSiteDatabase(const BeforeDatabaseCommit &before_commit) {
    refreshSiteHeader();
    std::string path;
    if (!databasePath(path)) {
        tellFailure("cannot save", path, std::strerror(ENAMETOOLONG));
        return -1;
    }
    std::string why;
    UniqueFd old(openRegularFile(path, readPolicy(work_dir), why));
    bool copying = old && isLoadedFile(old.get());
    // A run that changed nothing (the same logs at the same positions, no
    // new visit) would write the very bytes the file holds: leave it be.
    // When the loaded visitors are known unchanged, only the records before
    // them need comparing.
    if (old) {
        RecordWriter comparison(old.get(), RecordWriter::Mode::COMPARE);
        bool same;
        if (copying) {
            same = visitorsChangedSinceLoad()->empty() &&
                   loaded.visitor_at.back() == std::uint64_t(loaded.size) &&
                   site_db.visitor_entries == loaded.visitor_at.size() - 1 &&
                   std::none_of(loaded.irregular.begin(), loaded.irregular.end(),
                                [](char odd) { return odd != 0; }) &&
                   writeHead(comparison) && comparison.flush() &&
                   comparison.taken() == loaded.visitor_at.front();
        } else {
            same = writeDatabase(comparison) && comparison.finish();
        }
        if (same) {
            if (before_commit)
                before_commit(old.get());
            return 0;
        }
    }
    TempFile temp(path);
    if (temp.fd() < 0) {
        tellFailure("cannot create a temporary file for", path, std::strerror(temp.error()));
        return -1;
    }
    RecordWriter records(temp.fd(), RecordWriter::Mode::WRITE);
    errno = 0;
    if (!(copying ? writeDatabaseCopying(records, old.get()) : writeDatabase(records)) ||
        !records.finish())
        temp.fail(errno != 0 ? errno : EIO);
    old.reset();
    // The file is complete and on the disk before anything that describes
    // it is put in place; only then is it renamed over the old one.
    if (temp.error() == 0 && fsync(temp.fd()) != 0)
        temp.fail(errno);
    if (temp.error() == 0 && before_commit)
        before_commit(temp.fd());
    if (int err = temp.commit(false)) {
        tellFailure("cannot save", path, std::strerror(err));
        return -1;
    }
    loaded.usable = false; // the records now lie elsewhere
    return 0;
}

void setLoadParallelism(std::uint64_t min_bytes, unsigned threads) {
    parallel_load_min_bytes = min_bytes;
    load_threads = std::min(threads, MAX_RUN_THREADS);
}
