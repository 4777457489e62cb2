// Block pools: records taken one at a time from large chunks, all released
// together when the pool goes or is replaced by an empty one (the module
// pools, when their tables are initialised again). The visit store never
// frees a single record during a run, so a pool costs no bookkeeping per
// record and keeps records that are taken together close together in
// memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <typename Block> class BlockPool {
  public:
    // A new value-initialised block, or null when no memory is left.
    Block *take() {
        if (used_ == capacity_ && !grow(1))
            return nullptr;
        Block *b = &chunks_.back()[used_++];
        *b = Block{};
        ++taken_;
        return b;
    }

    // count (> 0) blocks side by side, or null when no memory is left. They
    // are not initialised: the caller fills every one before anything
    // reads it, and may do so on other threads (the memory is first touched
    // there, which spreads the cost of mapping it).
    Block *takeUninitialised(std::size_t count) {
        if (capacity_ - used_ < count && !grow(count))
            return nullptr;
        Block *b = &chunks_.back()[used_];
        used_ += count;
        taken_ += count;
        return b;
    }

    // Blocks taken since the pool was made.
    std::size_t taken() const { return taken_; }

    // Makes room for at least count more blocks in one chunk, so that the
    // next count blocks taken lie side by side. false when no memory is left.
    bool reserve(std::size_t count) { return capacity_ - used_ >= count || grow(count); }

  private:
    static constexpr std::size_t FIRST_CHUNK = 1024;
    static constexpr std::size_t MAX_CHUNK = 1 << 16;

    // Starts a new chunk of at least at_least blocks; the rest of the last
    // chunk is left unused.
    bool grow(std::size_t at_least) {
        std::size_t count = capacity_ == 0 ? FIRST_CHUNK : std::min(capacity_ * 2, MAX_CHUNK);
        count = std::max(count, at_least);
        std::unique_ptr<Block[]> chunk(new (std::nothrow) Block[count]);
        if (chunk == nullptr)
            return false;
        try {
            chunks_.push_back(std::move(chunk));
        } catch (const std::bad_alloc &) {
            return false;
        }
        used_ = 0;
        capacity_ = count;
        return true;
    }

    std::vector<std::unique_ptr<Block[]>> chunks_;
    std::size_t used_ = 0;     // blocks taken from the last chunk
    std::size_t capacity_ = 0; // blocks in the last chunk
    std::size_t taken_ = 0;
};
