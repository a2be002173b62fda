// A worker thread that takes commands one at a time and answers each: the
// caller posts a command and blocks until the worker replies. The filter's
// worker (playback and archive loops) runs on one.
//
// Callers: any thread but the worker; calls are serialised. Worker: the
// thread started by create(), which takes commands with get_request() or
// check_request() and answers every one with reply().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/sync.h"

namespace lvt {

class CommandThread {
public:
    // The answer of call_worker when no thread runs (or it ended unanswered).
    static constexpr uint32_t kNoThread = 0x8000FFFFu;  // E_UNEXPECTED

    CommandThread() = default;
    ~CommandThread();
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    // Starts body on a new thread; false when one exists or none can start.
    bool create(std::function<uint32_t()> body);
    bool exists() const { return thread_ != nullptr; }
    // Waits for the thread's body to return and forgets the thread.
    void join();

    // Posts cmd and waits for the reply, or for the thread's end.
    uint32_t call_worker(uint32_t cmd);

    // Worker side. get_request blocks until a command is posted.
    uint32_t get_request();
    // Takes a posted command without waiting; false when none is posted.
    bool check_request(uint32_t* cmd);
    void reply(uint32_t value);
    // Set while a command waits to be taken: the worker waits on it together
    // with its own events; taking the command resets it.
    platform::Event& request_event() { return request_; }

private:
    std::mutex call_mutex_;                     // one caller at a time
    std::unique_ptr<platform::Thread> thread_;  // caller side only
    platform::Event request_{true, false};
    platform::Event reply_{false, false};
    // Written by the caller before request_ is set, read by the worker after.
    std::atomic<uint32_t> param_{0};
    // Written by the worker before reply_ is set, read by the caller after.
    std::atomic<uint32_t> reply_value_{0};
};

}  // namespace lvt
