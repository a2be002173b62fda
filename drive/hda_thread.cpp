#include "drive/hda_thread.h"

#include <algorithm>

CHV_THREAD::CHV_THREAD(uint16_t cap)
    : slots_free(std::clamp<uint16_t>(cap, 1, kMaxCapacity), std::clamp<uint16_t>(cap, 1, kMaxCapacity)),
      slots_full(0, std::clamp<uint16_t>(cap, 1, kMaxCapacity)),
      capacity(std::clamp<uint16_t>(cap, 1, kMaxCapacity))
{
}

CHV_THREAD::~CHV_THREAD() { join_workers(); }

// The worker is started before its task enters the ring, so that a task is
// queued only when a thread will take it: a start that fails leaves the
// ring and its counts as they were, and no later post waits for a task
// that nobody runs.
HDA_STATUS CHV_THREAD::thread_create(uint8_t kind, uint32_t arg)
{
    platform::wait_for(slots_free, platform::kInfinite);
    {
        platform::ScopedLock barrier(thread_lock);
    }

    std::lock_guard post(post_mutex_);
    std::unique_ptr<platform::Thread>& slot = threads[thread_index];
    if (slot) {
        slot->join();
        slot.reset();
    }
    auto worker = std::make_unique<platform::Thread>();
    if (!start_worker(*worker, [this] { return task_runner(); })) {
        slots_free.release();
        return HDA_E_THREAD;
    }
    {
        std::lock_guard ring(ring_mutex_);
        task_kind[put_index] = kind;
        task_arg[put_index] = arg;
        put_index = static_cast<uint8_t>((put_index + 1) % capacity);
    }
    slots_full.release();
    slot = std::move(worker);
    thread_index = static_cast<uint8_t>((thread_index + 1) % capacity);
    return HDA_TASK_POSTED;
}

bool CHV_THREAD::start_worker(platform::Thread& thread, std::function<uint32_t()> body)
{
    return thread.start(std::move(body));
}

uint32_t CHV_THREAD::task_runner()
{
    platform::wait_for(slots_full, platform::kInfinite);
    uint8_t kind;
    uint32_t arg;
    {
        std::lock_guard ring(ring_mutex_);
        kind = task_kind[take_index];
        arg = task_arg[take_index];
        take_index = static_cast<uint8_t>((take_index + 1) % capacity);
    }
    slots_free.release();

    switch (kind) {
    case 0:
        return track_reload(arg);
    case 1:
        return worker2(arg);
    case 2:
        return worker3(arg);
    case 3:
        return worker4(arg);
    default:
        return 0;
    }
}

void CHV_THREAD::join_workers()
{
    std::lock_guard post(post_mutex_);
    for (auto& slot : threads) {
        if (slot) {
            slot->join();
            slot.reset();
        }
    }
}
