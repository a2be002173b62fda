// CHV_THREAD: the small task queue every drive reader derives from, so that
// a reader can load a channel's next block in the background while the
// playback thread keeps reading the current one.
//
// Every posted task gets its own short-lived thread. Tasks wait in a ring of
// `capacity` entries; `slots_free` bounds the posters, `slots_full` the
// runners. A ring entry's previous thread is joined before its slot is used
// again, and join_workers() joins them all, so no worker outlives the reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "lumbra/hda_status.h"
#include "platform/sync.h"

class CHV_THREAD {
public:
    static constexpr uint16_t kMaxCapacity = 16;

    explicit CHV_THREAD(uint16_t capacity = kMaxCapacity);
    virtual ~CHV_THREAD();
    CHV_THREAD(const CHV_THREAD&) = delete;
    CHV_THREAD& operator=(const CHV_THREAD&) = delete;

    // Worker tasks, kinds 0 to 3. They run on a worker thread; the thread's
    // exit code is their result.
    virtual HDA_STATUS track_reload(uint32_t arg) = 0;
    virtual HDA_STATUS worker2(uint32_t arg) = 0;
    virtual HDA_STATUS worker3(uint32_t arg) = 0;
    virtual HDA_STATUS worker4(uint32_t arg) = 0;

    // Posts a task; blocks while `capacity` tasks wait untaken. Returns
    // HDA_TASK_POSTED, or HDA_E_THREAD when no thread could be started (the
    // task is then dropped: the caller runs it itself or reports the
    // failure). Any thread but a worker may post.
    HDA_STATUS thread_create(uint8_t kind, uint32_t arg);

protected:
    // Joins every worker thread and clears the ring. Not to be called from a
    // worker task.
    void join_workers();
    // Starts a worker thread; tests make it fail as a system out of threads
    // would.
    virtual bool start_worker(platform::Thread& thread, std::function<uint32_t()> body);

    platform::CriticalSection thread_lock;  // a barrier between posts
    platform::Semaphore slots_free;
    platform::Semaphore slots_full;
    std::unique_ptr<platform::Thread> threads[kMaxCapacity];  // guarded by post_mutex_
    uint32_t task_arg[kMaxCapacity] = {};                     // guarded by ring_mutex_
    uint8_t task_kind[kMaxCapacity] = {};                     // guarded by ring_mutex_
    uint16_t capacity;
    uint8_t put_index = 0;     // guarded by ring_mutex_
    uint8_t take_index = 0;    // guarded by ring_mutex_
    uint8_t thread_index = 0;  // guarded by post_mutex_

private:
    uint32_t task_runner();

    // Posters and runners run on different threads at once; the task ring
    // and its indexes are only touched under this lock.
    std::mutex ring_mutex_;
    // Serialises posters (and the final join), so that joining a ring
    // entry's previous thread and starting its next one never interleave.
    std::mutex post_mutex_;
};
