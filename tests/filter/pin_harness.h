// Plain threads in place of the filter's output pins: each waits for its
// data_ready, takes the unit through the pin core as a streaming thread
// does, and records what it would have delivered.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "filter/lvt_engine.h"
#include "lumbra/unit_header.h"
#include "platform/sync.h"

namespace lvt::testing {

struct Delivered {
    int pin;
    FillResult fill;
    uint32_t tag;
    uint32_t seconds;
};

class PinHarness {
public:
    // Pins whose bit is clear in `connected` get no thread and count as
    // unconnected to the engine.
    explicit PinHarness(Engine& engine, uint32_t connected = 0x1FFFF)
        : engine_(engine),
          connected_(connected)
    {
        engine.set_connection_query([this](int pin) { return (connected_ >> pin) & 1; });
        for (int pin = 0; pin < kPins; ++pin) {
            if (!((connected_ >> pin) & 1))
                continue;
            auto t = std::make_unique<platform::Thread>();
            t->start([this, pin] { return run(pin); });
            threads_.push_back(std::move(t));
        }
    }
    ~PinHarness() { stop(); }

    void stop()
    {
        quit_.set();
        for (auto& t : threads_)
            t->join();
        threads_.clear();
    }

    std::vector<Delivered> delivered()
    {
        std::lock_guard<std::mutex> l(m_);
        return log_;
    }
    // Waits until at least n units were taken (or timeout_ms passed).
    bool wait_count(size_t n, uint32_t timeout_ms = 5000)
    {
        const uint32_t start = platform::tick_count();
        while (true) {
            {
                std::lock_guard<std::mutex> l(m_);
                if (log_.size() >= n)
                    return true;
            }
            if (platform::tick_count() - start > timeout_ms)
                return false;
            platform::wait_for(changed_, 50);
        }
    }

private:
    uint32_t run(int pin)
    {
        std::vector<uint8_t> buffer(pin == kAudioPin ? AudioPinCore::kSampleSize : VideoPinCore::kSampleSize);
        platform::Event& ready =
            pin == kAudioPin ? engine_.audio_pin().data_ready() : engine_.video_pin(pin).data_ready();
        if (pin == kAudioPin)
            engine_.audio_pin().start_play();
        else
            engine_.video_pin(pin).start_play();
        for (;;) {
            platform::Waitable* objects[2] = {&quit_, &ready};
            if (platform::wait_for_multiple(objects, 2, false, platform::kInfinite) == platform::kWaitObject0)
                return 0;
            std::shared_lock<std::shared_mutex> lock(engine_.reader_mutex());
            const FillResult r = pin == kAudioPin ? engine_.audio_pin().fill(buffer.data(), buffer.size())
                                                  : engine_.video_pin(pin).fill(buffer.data(), buffer.size());
            std::lock_guard<std::mutex> l(m_);
            log_.push_back({pin, r, platform::load_le32(buffer.data()), platform::load_le32(buffer.data() + 20)});
            changed_.set();
        }
    }

    Engine& engine_;
    const uint32_t connected_;
    platform::Event quit_{true, false};
    platform::Event changed_{false, false};
    std::vector<std::unique_ptr<platform::Thread>> threads_;
    std::mutex m_;
    std::vector<Delivered> log_;  // guarded by m_
};

}  // namespace lvt::testing
