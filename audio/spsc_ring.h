#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

// A fixed-size queue between one producing thread and one consuming thread,
// without locks: the audio thread hands the reporter what it rendered.
template <typename T>
class SpscRing {
public:
    explicit SpscRing(size_t capacity) : items(capacity + 1), head(0), tail(0) {}

    size_t Free() const
    {
        size_t h = head.load(std::memory_order_relaxed);
        size_t t = tail.load(std::memory_order_acquire);
        return items.size() - 1 - (h + items.size() - t) % items.size();
    }
    // Producer. False when full.
    bool Push(const T& item)
    {
        size_t h = head.load(std::memory_order_relaxed);
        size_t n = (h + 1) % items.size();
        if (n == tail.load(std::memory_order_acquire))
            return false;
        items[h] = item;
        head.store(n, std::memory_order_release);
        return true;
    }
    // Consumer: the oldest item, or null when empty. Stays valid until Pop.
    T* Front()
    {
        size_t t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire))
            return nullptr;
        return &items[t];
    }
    // Consumer: every item queued, oldest first, for a look or a change.
    template <typename F>
    void Each(F f)
    {
        size_t h = head.load(std::memory_order_acquire);
        for (size_t t = tail.load(std::memory_order_relaxed); t != h; t = (t + 1) % items.size())
            f(items[t]);
    }
    void Pop() { tail.store((tail.load(std::memory_order_relaxed) + 1) % items.size(), std::memory_order_release); }

private:
    std::vector<T> items;
    std::atomic<size_t> head;
    std::atomic<size_t> tail;
};
