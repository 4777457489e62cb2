// The visitor list, its statistics, and the site database file webtally.db.
//
// site_visitors is a singly linked list of every visitor ever counted, in
// the order each was first counted; site names are unique in it (exact,
// case-sensitive, cut to 79 bytes). Beside the list this module keeps a hash
// index from site name to visitor, together with each visitor's last day
// node, so counting a visit costs neither a walk of the list nor one of the
// visitor's days. The list itself stays the reference: when it no longer
// matches the index (someone else rebuilt it), the index is rebuilt from it.
//
// webtally.db is written and read field by field, little-endian, with the
// record sizes below; link fields are written as zero and ignored on reading.
// A save goes to a temporary file in the work directory that is renamed over
// the database only once it is complete, so a failed save keeps the old file.
#include "sitetool.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filecopy.h"
#include "fileio.h"
#include "logtools.h"
#include "pagetool.h"
#include "pool.h"
#include "tempfile.h"
#include "tstamp.h"

VisitorEntryBlock *site_visitors;
HeaderBlock site_db;

namespace {

constexpr TimeStamp EARLIEST_STAMP = {1990, 1, 1, 0, 0, 0};    // before any counted visit
constexpr TimeStamp LATEST_STAMP = {2099, 12, 31, 23, 59, 59}; // after any counted visit
constexpr const Char *DATABASE_VERSION = WEBTALLY_VERSION;     // set in CMakeLists.txt
constexpr const Char *DATABASE_NAME = "webtally.db";

// ---- Visitor index ----------------------------------------------------------

// One cell of the open-addressing table: all a visit needs to find its
// visitor and its visitor's newest day, so that a lookup touches the cell,
// the visitor's name and that day node, and nothing else.
struct IndexCell {
    VisitorEntryBlock *visitor; // null: empty cell
    DayListTail days;           // the visitor's last day node
    Uint hash;                  // of the site name, low 32 bits
    Ushort length;              // of the site name
    bool changed;               // a visit was counted for it since it was loaded
};

// The records of the visitor list; nothing is released before the next
// initSiteDatabase, so a record dropped on a failure path simply stays unused.
BlockPool<VisitorEntryBlock> visitor_blocks;
BlockPool<TimeStampBlock> visitor_day_nodes;
std::size_t counted_nodes; // day nodes made by counting since the pool was last laid out
bool adopted_list;         // the index was rebuilt from a list made elsewhere

std::vector<IndexCell> index_table;    // at most half full, size a power of two
std::size_t indexed_count;             // visitors in the list
VisitorEntryBlock *list_tail;          // last visitor of the list, null when empty
const VisitorEntryBlock *indexed_head; // site_visitors when the index was last in step
// The first of the visitors at the end of the list that are not in the
// index yet, null when all are. The loader only links the visitors it reads,
// and they are indexed when a visit is first counted: a run that finds
// nothing new to count never pays for the index.
VisitorEntryBlock *unindexed;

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
    std::vector<bool> irregular;
    std::vector<const VisitorEntryBlock *> changed; // loaded visitors counted since
} loaded;

Uint hashSite(std::string_view site) {
    return static_cast<Uint>(std::hash<std::string_view>{}(site));
}

// The cell of the visitor named site, or null.
IndexCell *findIndexed(std::string_view site, Uint hash) {
    if (index_table.empty())
        return nullptr;
    std::size_t mask = index_table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        IndexCell &cell = index_table[i];
        if (cell.visitor == nullptr)
            return nullptr;
        if (cell.hash == hash && cell.length == site.size() &&
            std::memcmp(cell.visitor->site_id, site.data(), site.size()) == 0)
            return &cell;
    }
}

void placeInTable(const IndexCell &entry) {
    std::size_t mask = index_table.size() - 1;
    std::size_t i = entry.hash & mask;
    while (index_table[i].visitor != nullptr)
        i = (i + 1) & mask;
    index_table[i] = entry;
}

// Makes room for count visitors in all, keeping the table at most half
// full. Throws std::bad_alloc when memory runs out (the index is unchanged).
void reserveIndex(std::size_t count) {
    if (index_table.size() >= 2 * count)
        return;
    std::size_t size = index_table.empty() ? 64 : index_table.size() * 2;
    while (size < 2 * count)
        size *= 2;
    std::vector<IndexCell> bigger(size, IndexCell{});
    index_table.swap(bigger);
    for (const IndexCell &cell : bigger)
        if (cell.visitor != nullptr)
            placeInTable(cell);
}

// Links v (its days already attached) in at the end of the list.
void linkVisitor(VisitorEntryBlock *v) {
    (list_tail == nullptr ? site_visitors : list_tail->next) = v;
    v->next = nullptr;
    list_tail = v;
    ++indexed_count;
    indexed_head = site_visitors;
}

// Enters v, already in the list, into the index; the table has room.
// tail, when given, describes v's day list (else the list is walked).
// Its cell, or null when the name is indexed already.
IndexCell *indexVisitor(VisitorEntryBlock *v, const DayListTail *tail = nullptr) {
    std::string_view name(v->site_id);
    Uint hash = hashSite(name);
    std::size_t mask = index_table.size() - 1;
    std::size_t i = hash & mask;
    for (; index_table[i].visitor != nullptr; i = (i + 1) & mask) {
        const IndexCell &cell = index_table[i];
        // A name that is already listed (only a damaged file can hold one
        // twice) stays found at its first visitor, as a walk of the list would.
        if (cell.hash == hash && cell.length == name.size() &&
            std::memcmp(cell.visitor->site_id, name.data(), name.size()) == 0)
            return nullptr;
    }
    IndexCell &cell = index_table[i];
    cell = IndexCell{v, {}, hash, static_cast<Ushort>(name.size()), false};
    if (tail != nullptr)
        cell.days = *tail;
    else
        findDayListTail(v->time_list, cell.days);
    return &cell;
}

// Appends v (its days already attached) to the list and the index. false,
// with nothing changed, when the index has no memory left.
bool appendVisitor(VisitorEntryBlock *v) {
    try {
        reserveIndex(indexed_count + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    linkVisitor(v);
    if (IndexCell *cell = indexVisitor(v))
        cell->changed = true; // not in the loaded file
    return true;
}

// Indexes the visitors from unindexed on. false, with them still waiting,
// when the index has no memory left.
bool indexWaitingVisitors() {
    if (unindexed == nullptr)
        return true;
    try {
        reserveIndex(indexed_count);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (VisitorEntryBlock *v = unindexed; v != nullptr; v = v->next)
        indexVisitor(v);
    unindexed = nullptr;
    return true;
}

void clearIndex() {
    std::vector<IndexCell>().swap(index_table);
    indexed_count = 0;
    list_tail = nullptr;
    indexed_head = nullptr;
    unindexed = nullptr;
}

// Brings the index in step with the list: indexes the visitors waiting for
// it, and rebuilds it when the list was changed behind this module's back.
// false when memory ran out: the list is whole, but the index then lacks
// some visitors and must not be asked.
bool syncIndex() {
    bool in_step = indexed_head == site_visitors &&
                   (list_tail == nullptr ? site_visitors == nullptr : list_tail->next == nullptr);
    if (in_step)
        return indexWaitingVisitors();
    VisitorEntryBlock *head = site_visitors;
    clearIndex();
    adopted_list = true;
    loaded.usable = false;
    site_visitors = nullptr;
    for (VisitorEntryBlock *v = head; v != nullptr;) {
        VisitorEntryBlock *next = v->next;
        if (!appendVisitor(v)) {
            // The rest stay listed and wait for the index.
            unindexed = v;
            for (; v != nullptr; v = next) {
                next = v->next;
                linkVisitor(v);
            }
            return false;
        }
        v = next;
    }
    return true;
}

// A new visitor for site with the visits of n days (distinct dates), or
// null. (Records taken before one failed stay unused in the pools.)
VisitorEntryBlock *newVisitor(std::string_view site, const DayVisits *days, std::size_t n) {
    VisitorEntryBlock *v = visitor_blocks.take();
    if (v == nullptr)
        return nullptr;
    TimeStampBlock **link = &v->time_list;
    for (std::size_t i = 0; i < n; ++i) {
        TimeStampBlock *node = visitor_day_nodes.take();
        if (node == nullptr)
            return nullptr;
        Uint count = days[i].count;
        *node = TimeStampBlock{nullptr, days[i].latest,
                               static_cast<Ushort>(count < 65535 ? count : 65535)};
        *link = node;
        link = &node->next;
    }
    std::memcpy(v->site_id, site.data(), site.size());
    v->site_id[site.size()] = 0;
    return v;
}

TimeStampBlock *findLastNode(TimeStampBlock *node) {
    while (node != nullptr && node->next != nullptr)
        node = node->next;
    return node;
}

Uint countNodes(const TimeStampBlock *node) {
    Uint n = 0;
    for (; node != nullptr; node = node->next)
        ++n;
    return n;
}

// ---- Byte helpers for the database file -------------------------------------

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

bool databasePath(std::string &path) { return joinPath(work_dir, DATABASE_NAME, path); }

// Reads records through a buffer of its own, so that a record costs a copy
// rather than a call into the C library.
class RecordReader {
  public:
    explicit RecordReader(std::FILE *f) : f_(f) {}

    // true with the next size bytes in rec; false when the file ends first.
    bool read(Byte *rec, std::size_t size) {
        if (end_ - pos_ < size) {
            std::memmove(buf_, buf_ + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
            end_ += std::fread(buf_ + end_, 1, sizeof buf_ - end_, f_);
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
    std::FILE *f_;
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
        if (sizeof buf_ - len_ < size && !drain())
            return false;
        std::memcpy(buf_ + len_, rec, size);
        len_ += size;
        taken_ += size;
        return true;
    }

    // Bytes taken so far.
    std::uint64_t taken() const { return taken_; }

    // Writes out what the buffer holds, so that bytes may be added to the
    // file behind the writer's back (WRITE mode only).
    bool flush() { return drain(); }

    // Hands out the rest. true when every byte was written, or when the
    // file held exactly the records (and nothing after them).
    bool finish() {
        if (!drain())
            return false;
        if (mode_ == Mode::WRITE)
            return true;
        Byte extra;
        return readFully(&extra, 1) == 0;
    }

  private:
    bool drain() {
        bool ok = true;
        if (mode_ == Mode::WRITE) {
            for (std::size_t at = 0; ok && at < len_;) {
                ssize_t n = ::write(fd_, buf_ + at, len_ - at);
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                at += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
        } else {
            ok = readFully(file_, len_) == len_ && std::memcmp(file_, buf_, len_) == 0;
        }
        len_ = 0;
        return ok;
    }

    // Reads up to size bytes of the file into dest; the number read (fewer
    // only at the file's end or on an error).
    std::size_t readFully(Byte *dest, std::size_t size) {
        std::size_t at = 0;
        while (at < size) {
            ssize_t n = ::read(fd_, dest + at, size - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        return at;
    }

    int fd_;
    Mode mode_;
    std::uint64_t taken_ = 0;
    Byte buf_[1 << 16]; // bytes [0, len_) are taken and not yet handed out
    std::size_t len_ = 0;
    Byte file_[1 << 16]; // when comparing: the file's bytes of the same place
};

// Reads count day records (at least one when at_least_one) into a new list
// of nodes from pool. 0, or incomplete_code / no_memory_code.
Int readDayList(RecordReader &f, Uint count, bool at_least_one, BlockPool<TimeStampBlock> &pool,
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
        TimeStampBlock *node = pool.take();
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
        if (Int code = readDayList(f, getU32(rec + 512), false, page_day_nodes, days, -5, -4))
            return code;
        PageEntryBlock *slot = nullptr;
        for (PageEntryBlock &p : page_list) {
            if (p.page_id[0] != 0 && std::strcmp(p.page_id, page_id) == 0) {
                slot = &p;
                break;
            }
        }
        if (slot == nullptr)
            continue; // the page is no longer configured: its days are dropped
        slot->time_list = days;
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

// track: the positions and regularity of the records go to loaded. The
// visitors are indexed as they are read when the index is in step and has
// room for them all; else they wait for the first visit counted.
Int loadVisitors(RecordReader &f, Uint count, bool track, std::uint64_t file_size) {
    Byte rec[VISITOR_RECORD_SIZE];
    bool index_now = unindexed == nullptr;
    if (index_now) {
        try {
            // Room for as many as the file can hold, whatever its count says.
            reserveIndex(indexed_count +
                         std::min<std::uint64_t>(
                             count, file_size / (VISITOR_RECORD_SIZE + DAY_RECORD_SIZE)));
        } catch (const std::bad_alloc &) {
            index_now = false;
        }
    }
    for (Uint i = 0; i < count; ++i) {
        std::uint64_t at = f.position();
        if (!f.read(rec, VISITOR_RECORD_SIZE))
            return -7;
        VisitorEntryBlock *v = visitor_blocks.take();
        if (v == nullptr)
            return -6;
        getText(rec + 4, SITE_ID_SIZE, v->site_id);
        v->time_entries = getU32(rec + 84);
        bool irregular = !regularVisitorRecord(rec);
        DayListTail tail;
        if (Int code = readDayList(f, v->time_entries, true, visitor_day_nodes, v->time_list, -9,
                                   -8, &irregular, &tail))
            return code;
        if (track) {
            try {
                loaded.visitor_at.push_back(at);
                loaded.irregular.push_back(irregular);
            } catch (const std::bad_alloc &) {
                track = false;
                loaded = LoadedFile{};
            }
        }
        linkVisitor(v);
        index_now = index_now && 2 * indexed_count <= index_table.size();
        if (index_now)
            indexVisitor(v, &tail);
        else if (unindexed == nullptr)
            unindexed = v;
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
    for (PageEntryBlock &page : page_list) {
        if (page.page_id[0] == 0)
            continue;
        page.time_entries = countNodes(page.time_list);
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
    v->time_entries = countNodes(v->time_list);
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
    return loaded.usable && site_visitors == loaded.first && indexed_head == site_visitors &&
           fstat(fd, &st) == 0 && st.st_dev == loaded.device && st.st_ino == loaded.inode &&
           st.st_size == loaded.size && st.st_mtim.tv_sec == loaded.modified.tv_sec &&
           st.st_mtim.tv_nsec == loaded.modified.tv_nsec;
}

// The same as writeDatabase, but the records of loaded visitors that did
// not change since are copied from the loaded file old (open at fd),
// several in a row at a time. Byte for byte the same file.
bool writeDatabaseCopying(RecordWriter &f, int out, int old) {
    if (!writeHead(f))
        return false;
    std::sort(loaded.changed.begin(), loaded.changed.end());
    const std::size_t count = loaded.visitor_at.size() - 1;
    auto unchanged = [&](std::size_t i, const VisitorEntryBlock *v) {
        return i < count && !loaded.irregular[i] &&
               !std::binary_search(loaded.changed.begin(), loaded.changed.end(), v);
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
        if (!f.flush() || !copyFileBytes(old, from, loaded.visitor_at[i] - from, out))
            return false;
    }
    return true;
}

// A stamp's date, and its time of day, as one number each that orders as
// compareDates (and, after the date, compareTimeStamps) does, every field
// in full. The walks over all day nodes compare with these instead of a
// call per node.
std::uint64_t dateOrder(const TimeStamp &t) {
    return std::uint64_t{t.year} << 32 | std::uint64_t{t.month} << 16 | t.day;
}
std::uint64_t timeOrder(const TimeStamp &t) {
    return std::uint64_t{t.hour} << 32 | std::uint64_t{t.minute} << 16 | t.second;
}
// true when stamp a is later than b.
bool laterStamp(const TimeStamp &a, const TimeStamp &b) {
    std::uint64_t date_a = dateOrder(a);
    std::uint64_t date_b = dateOrder(b);
    return date_a != date_b ? date_a > date_b : timeOrder(a) > timeOrder(b);
}

// Recomputes the header from the store: version, last_access as the latest
// day node of any visitor, and the record counts.
void refreshHeader() {
    std::memset(site_db.version, 0, sizeof site_db.version);
    std::memcpy(site_db.version, DATABASE_VERSION, std::strlen(DATABASE_VERSION));
    site_db.last_access = EARLIEST_STAMP;
    site_db.visitor_entries = 0;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        ++site_db.visitor_entries;
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            if (laterStamp(node->access_time, site_db.last_access))
                site_db.last_access = node->access_time;
    }
    site_db.log_entries = 0;
    for (const LogEntryBlock &log : log_list)
        site_db.log_entries += log.logname[0] != 0 ? 1 : 0;
    site_db.page_entries = 0;
    for (const PageEntryBlock &page : page_list)
        site_db.page_entries += page.page_id[0] != 0 ? 1 : 0;
}

} // namespace

void compactSiteDatabase() {
    if (counted_nodes == 0 || counted_nodes * 8 < visitor_day_nodes.taken())
        return;
    if (!syncIndex())
        return; // the tails cannot all be updated: the lists stay where they are
    // While every node came from the pool, room for all that were taken
    // holds the lists and saves a walk.
    std::size_t total = visitor_day_nodes.taken();
    if (adopted_list) {
        total = 0;
        for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
            total += countNodes(v->time_list);
    }
    BlockPool<TimeStampBlock> laid_out;
    if (!laid_out.reserve(total))
        return; // no memory for the copy: the lists stay where they are
    // The lists of several visitors are copied side by side, one node of
    // each in turn, so that the fetches of their scattered nodes overlap
    // instead of waiting one after the other. Each visitor's nodes then lie
    // within a few cache lines, in nearly the list order of the visitors.
    struct Chain {
        TimeStampBlock **link;     // where the next copy is linked in
        const TimeStampBlock *src; // next node to copy
    };
    constexpr int CHAINS = 16;
    Chain chains[CHAINS];
    int active = 0;
    VisitorEntryBlock *next_visitor = site_visitors;
    auto startChain = [&](Chain &chain) {
        for (; next_visitor != nullptr; next_visitor = next_visitor->next) {
            if (next_visitor->time_list == nullptr)
                continue;
            chain = {&next_visitor->time_list, next_visitor->time_list};
            __builtin_prefetch(chain.src);
            next_visitor = next_visitor->next;
            return true;
        }
        return false;
    };
    while (active < CHAINS && startChain(chains[active]))
        ++active;
    while (active > 0) {
        for (int i = 0; i < active;) {
            Chain &chain = chains[i];
            TimeStampBlock *copy = laid_out.take(); // reserved above: never null
            *copy = *chain.src;
            *chain.link = copy;
            chain.link = &copy->next;
            chain.src = chain.src->next;
            if (chain.src != nullptr) {
                __builtin_prefetch(chain.src);
                ++i;
            } else if (startChain(chain)) {
                ++i;
            } else {
                chains[i] = chains[--active];
            }
        }
    }
    for (IndexCell &cell : index_table)
        if (cell.visitor != nullptr)
            cell.days.last = findLastNode(cell.visitor->time_list);
    visitor_day_nodes = std::move(laid_out); // the old nodes are no longer linked anywhere
    counted_nodes = 0;
    adopted_list = false;
}

void initSiteDatabase() {
    clearIndex();
    loaded = LoadedFile{};
    counted_nodes = 0;
    adopted_list = false;
    site_visitors = nullptr;
    visitor_blocks = {};
    visitor_day_nodes = {};
    site_db = HeaderBlock{};
    site_db.last_access = EARLIEST_STAMP;
}

Int addSiteToSiteDatabase(const Char *site, const TimeStamp &timestamp) {
    return addHashedSiteToSiteDatabase(site, hashSiteName(site), timestamp);
}

Uint hashSiteName(const Char *site) { return hashSite({site, strnlen(site, SITE_ID_SIZE - 1)}); }

void prefetchSiteIndex(Uint hash) {
    if (!index_table.empty())
        __builtin_prefetch(&index_table[hash & (index_table.size() - 1)]);
}

// The first cell of the probe sequence is the visitor's in most cases; a
// wrong guess costs only a useless fetch.
void prefetchSiteRecord(Uint hash) {
    if (index_table.empty())
        return;
    const IndexCell &cell = index_table[hash & (index_table.size() - 1)];
    if (cell.visitor == nullptr || cell.hash != hash)
        return;
    __builtin_prefetch(cell.visitor->site_id);
    if (cell.days.last != nullptr)
        __builtin_prefetch(cell.days.last);
}

Int addHashedSiteToSiteDatabase(const Char *site, Uint hash, const TimeStamp &timestamp) {
    return addHashedSiteVisits(site, hash, timestamp, 1);
}

Int addHashedSiteVisits(const Char *site, Uint hash, const TimeStamp &timestamp, Uint count) {
    DayVisits day{timestamp, count};
    return addHashedSiteDays(site, hash, &day, 1);
}

Int addHashedSiteDays(const Char *site, Uint hash, const DayVisits *days, std::size_t n) {
    if (!syncIndex())
        return -1;
    std::string_view name(site, strnlen(site, SITE_ID_SIZE - 1));
    IndexCell *cell = findIndexed(name, hash);
    if (cell != nullptr && !cell->changed) {
        cell->changed = true;
        try {
            loaded.changed.push_back(cell->visitor);
        } catch (const std::bad_alloc &) {
            loaded.usable = false; // the save formats every record
        }
    }
    if (cell == nullptr) {
        VisitorEntryBlock *v = newVisitor(name, days, n);
        if (v == nullptr || !appendVisitor(v))
            return -1;
        // Days given together lie side by side in the pool, where a
        // compaction would put them; a visitor's later days may not.
        counted_nodes += n == 1 ? 1 : 0;
        return 0;
    }
    Int result = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TimeStampBlock *last = cell->days.last;
        if (countDayVisits(cell->visitor->time_list, cell->days, days[i].latest, days[i].count,
                           visitor_day_nodes) != 0)
            result = -1;
        counted_nodes += cell->days.last != last ? 1 : 0;
    }
    return result;
}

void prepareForSites(std::size_t sites, std::size_t days) {
    if (!syncIndex())
        return;
    try {
        reserveIndex(indexed_count + sites);
    } catch (const std::bad_alloc &) {
        return; // the index grows as it goes
    }
    (void)visitor_blocks.reserve(sites);
    (void)visitor_day_nodes.reserve(days);
}

bool visitorDaysTakeVisitsInAnyOrder() {
    if (!syncIndex())
        return false;
    // An ascending list holds every date once; only the others are walked.
    for (const IndexCell &cell : index_table)
        if (cell.visitor != nullptr && !cell.days.ascending &&
            repeatsLastDate(cell.visitor->time_list))
            return false;
    return true;
}

void getSiteStatistics(const VisitorEntryBlock *site, const TimeStamp *timestamp, Uint &unique,
                       Uint &total, TimeStamp &first_visit, TimeStamp &last_visit,
                       Uint *daily_total) {
    unique = total = 0;
    if (timestamp != nullptr && daily_total != nullptr)
        *daily_total = 0;
    first_visit = LATEST_STAMP;
    last_visit = EARLIEST_STAMP;
    std::uint64_t first_date = dateOrder(first_visit);
    std::uint64_t last_date = dateOrder(last_visit);
    bool want_day = timestamp != nullptr && daily_total != nullptr;
    std::uint64_t day = want_day ? dateOrder(*timestamp) : 0;
    for (const TimeStampBlock *node = site->time_list; node != nullptr; node = node->next) {
        ++unique;
        total += node->access_count;
        std::uint64_t date = dateOrder(node->access_time);
        if (want_day && date == day)
            *daily_total = node->access_count;
        if (date < first_date) {
            first_date = date;
            first_visit = node->access_time;
        }
        if (date > last_date) {
            last_date = date;
            last_visit = node->access_time;
        }
    }
}

const VisitorEntryBlock *getFirstSiteStatistics() {
    const VisitorEntryBlock *result = nullptr;
    TimeStamp bound = LATEST_STAMP;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next) {
            if (laterStamp(bound, node->access_time)) {
                bound = node->access_time;
                result = v;
            }
        }
    }
    return result;
}

void getDailySiteStatistics(const TimeStamp &timestamp, Uint &unique, Uint &total) {
    unique = total = 0;
    const std::uint64_t day = dateOrder(timestamp);
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next) {
            if (dateOrder(node->access_time) == day) {
                ++unique;
                total += node->access_count;
            }
        }
    }
}

void getOverallSiteStatistics(Uint &unique, Uint &total) {
    unique = total = 0;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        ++unique;
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            total += node->access_count;
    }
}

Int getDailyList(const TimeStamp &timestamp, VisitorEntryBlock **&result) {
    Int count = 0;
    const std::uint64_t day = dateOrder(timestamp);
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            count += dateOrder(node->access_time) == day ? 1 : 0;
    if (count == 0)
        return 0;
    auto **array = new (std::nothrow) VisitorEntryBlock *[static_cast<std::size_t>(count)];
    if (array == nullptr)
        return -1;
    Int n = 0;
    for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next)
            if (dateOrder(node->access_time) == day)
                array[n++] = v;
    result = array;
    return count;
}

Int getCompList(VisitorEntryBlock **&result) {
    Int count = 0;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        ++count;
    if (count == 0)
        return 0;
    auto **array = new (std::nothrow) VisitorEntryBlock *[static_cast<std::size_t>(count)];
    if (array == nullptr)
        return -1;
    Int n = 0;
    for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        array[n++] = v;
    result = array;
    return count;
}

Int loadSiteDatabase() {
    std::string path;
    if (!databasePath(path))
        return 1;
    // Opened as every file a run reads (fileio), so that a FIFO or a device
    // in its place cannot stall the run. Only a missing file is a first run:
    // a database that is there but cannot be read must not be replaced by an
    // empty one.
    std::string why;
    int fd = openRegularFile(path, readPolicy(work_dir), why);
    FileHolder file(fd >= 0 ? fdopen(fd, "rb") : nullptr);
    if (!file) {
        int err = errno;
        if (fd >= 0)
            close(fd);
        return err == ENOENT ? 1 : -1;
    }
    (void)syncIndex(); // the list's tail must be known; the index may wait
    RecordReader records(file.get());
    // Only a file read whole into an empty list can be copied from later.
    loaded = LoadedFile{};
    struct stat st;
    bool known = fstat(fd, &st) == 0;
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
    return loadVisitors(records, site_db.visitor_entries, track,
                        known ? static_cast<std::uint64_t>(st.st_size) : 0);
}

Int saveSiteDatabase() {
    refreshHeader();
    std::string path;
    if (!databasePath(path)) {
        tellFailure("cannot save", path, std::strerror(ENAMETOOLONG));
        return -1;
    }
    std::string why;
    int old = openRegularFile(path, readPolicy(work_dir), why);
    bool copying = old >= 0 && isLoadedFile(old);
    // A run that changed nothing (the same logs at the same positions, no
    // new visit) would write the very bytes the file holds: leave it be.
    // When the loaded visitors are known unchanged, only the records before
    // them need comparing.
    if (old >= 0) {
        RecordWriter comparison(old, RecordWriter::Mode::COMPARE);
        bool same;
        if (copying) {
            same = loaded.changed.empty() &&
                   loaded.visitor_at.back() == std::uint64_t(loaded.size) &&
                   site_db.visitor_entries == loaded.visitor_at.size() - 1 &&
                   std::none_of(loaded.irregular.begin(), loaded.irregular.end(),
                                [](bool b) { return b; }) &&
                   writeHead(comparison) && comparison.flush() &&
                   comparison.taken() == loaded.visitor_at.front();
        } else {
            same = writeDatabase(comparison) && comparison.finish();
        }
        if (same) {
            close(old);
            return 0;
        }
    }
    TempFile temp(path);
    if (temp.fd() < 0) {
        tellFailure("cannot create a temporary file for", path, std::strerror(temp.error()));
        if (old >= 0)
            close(old);
        return -1;
    }
    RecordWriter records(temp.fd(), RecordWriter::Mode::WRITE);
    errno = 0;
    if (!(copying ? writeDatabaseCopying(records, temp.fd(), old) : writeDatabase(records)) ||
        !records.finish())
        temp.fail(errno != 0 ? errno : EIO);
    if (old >= 0)
        close(old);
    if (int err = temp.commit(true)) {
        tellFailure("cannot save", path, std::strerror(err));
        return -1;
    }
    loaded.usable = false; // the records now lie elsewhere
    return 0;
}
