// A gate for the reads of a test's disk or source: while the test keeps it
// closed, a read that passes through it waits there; the test can wait until
// one does, then open the gate.
#pragma once

#include <condition_variable>
#include <mutex>

namespace test_support {

class ReadGate {
public:
    // Returns at once while the gate is open, else when it opens.
    void pass()
    {
        std::unique_lock lock(m_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    void set_open(bool open)
    {
        std::lock_guard lock(m_);
        open_ = open;
        cv_.notify_all();
    }
    // Returns once a read waits at the (closed) gate.
    void wait_for_waiter()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return waiting_ > 0 && !open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
    int waiting_ = 0;
};

}  // namespace test_support
