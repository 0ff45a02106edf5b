#pragma once
// A fixed-size byte queue: the port's input and output buffers.

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessel {

class RingBuffer {
public:
    void Reset(int capacity) {
        data_.assign(static_cast<size_t>(std::max(capacity, 1)), 0);
        head_ = 0;
        size_ = 0;
    }
    int Capacity() const { return static_cast<int>(data_.size()); }
    int Size() const { return size_; }
    int Free() const { return Capacity() - size_; }
    bool Empty() const { return size_ == 0; }
    void Clear() { head_ = 0; size_ = 0; }

    // Appends as much as fits; returns the count appended.
    int Push(const char* bytes, int length) {
        int n = std::min(length, Free());
        for (int i = 0; i < n;) {
            int tail = (head_ + size_) % Capacity();
            int run = std::min(n - i, Capacity() - tail);
            std::memcpy(data_.data() + tail, bytes + i, static_cast<size_t>(run));
            size_ += run;
            i += run;
        }
        return n;
    }
    // The longest run of waiting bytes that lies in one piece of memory.
    const char* FrontRun(int& length) const {
        length = std::min(size_, Capacity() - head_);
        return data_.data() + head_;
    }
    void Drop(int count) {
        count = std::min(count, size_);
        head_ = (head_ + count) % Capacity();
        size_ -= count;
        if (size_ == 0)
            head_ = 0;
    }
    char At(int offset) const { return data_[static_cast<size_t>((head_ + offset) % Capacity())]; }
    bool Pop(char& c) {
        if (size_ == 0)
            return false;
        c = At(0);
        Drop(1);
        return true;
    }

private:
    std::vector<char> data_ = std::vector<char>(1);
    int head_ = 0;
    int size_ = 0;
};

} // namespace tessel
