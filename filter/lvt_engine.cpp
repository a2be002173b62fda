/*
 * Builds the pin cores on one shared state, opens and closes the drive reader, and starts and
 * stops the worker thread. drive_open checks the drive number and type and reports a drive already
 * open as HDA_S_OPEN. Otherwise it closes the old reader through drive_close, which exits and
 * joins the worker first. It then swaps in the factory's new reader under the exclusive reader
 * lock, opens it, and passes the picture format to every pin. active() creates the worker once,
 * runs CMD_INIT, and then sends CMD_PAUSE; inactive() sets ev_stop and sends CMD_STOP.
 */
#include "filter/lvt_engine.h"

#include <cstring>

#include "drive/lvt_log.h"

namespace lvt {

namespace {

// A name as the caller gave it, cut at the record's size.
std::string bounded_name(const char* name)
{
    // A null name becomes empty. strnlen never reads past kDriveNameSize bytes, even when there is
    // no terminator.
    if (!name)
        return {};
    return std::string(name, strnlen(name, lumbra::kDriveNameSize));
}

bool is_mzr(uint8_t type) { return type == kTypeMzrDrive || type == kTypeMzrImage; }

}  // namespace

Engine::Engine(ReaderFactory factory)
    : factory_(std::move(factory)),
      audio_(shared_)
{
    // shared_ is declared before video_ and audio_, so it is already constructed when the cores
    // are given a reference to it.
    for (int i = 0; i < kVideoPins; ++i)
        video_[i] = std::make_unique<VideoPinCore>(shared_, i);
}

Engine::~Engine() { drive_close(); }

void Engine::set_connection_query(std::function<bool(int pin)> connected) { connected_ = std::move(connected); }

// With no query set, every pin counts as connected.
bool Engine::connected(int pin) const { return !connected_ || connected_(pin); }

HDA_STATUS Engine::drive_open(uint8_t number, uint8_t type, const char* name)
{
    if (number > lumbra::kFileDriveNumber)
        return HDA_E_DRIVENUMBER;
    if (!is_mzr(type) && type != kTypeZuzDrive && type != kTypeZuzArchive)
        return HDA_E_DRIVETYPE;
    // Files all share drive number 16, so for them the name tells whether
    // this one is open already.
    const std::string wanted = bounded_name(name);
    // Example: two files both on drive 16 with different names, so the second one reopens. A
    // failed earlier open (open_ok_ false) never counts as open.
    if (reader_ && open_ok_ && reader_->hda_info(kInfoNumber) == number &&
        (number != lumbra::kFileDriveNumber || wanted == open_name_))
        return HDA_S_OPEN;

    auto& log = lvt_log();
    log.log(kTagFilter, 1, "\nLVT drive_open ---- entered type = %d", type);
    // The old reader and the worker are gone before the factory runs, so a factory that gives
    // nothing leaves no reader open.
    if (reader_) {
        drive_close();
        log.log(kTagFilter, 1, "LVT drive_open ---- after drive_close()");
    }
    std::unique_ptr<CHV_HDA> reader = factory_ ? factory_(type) : nullptr;
    if (!reader)
        return HDA_E_NOTIMPL;  // no reader of this family in this build
    log.log(kTagFilter, 1,
            is_mzr(type) ? "LVT drive_open ---- creating MZR drive = 0x%x"
                         : "LVT drive_open ---- creating ZUZ drive = 0x%x",
            unsigned(reinterpret_cast<uintptr_t>(reader.get())));
    {
        // The exclusive lock keeps pins that hold it shared from seeing the reader change in the
        // middle of their use. shared_.reader changes together with reader_.
        std::unique_lock<std::shared_mutex> lock(reader_mutex_);
        reader_ = std::move(reader);
        shared_.reader = reader_.get();
        // MZR readers write microseconds into the sub-second field.
        shared_.subsec_scale.store(is_mzr(type) ? 10 : 1);
    }
    // If drive_open fails, the reader stays installed with open_ok_ false, so a repeat call for
    // the same drive tries again instead of returning HDA_S_OPEN.
    open_name_ = wanted;
    const HDA_STATUS status = reader_->drive_open(number, type, wanted.c_str());
    open_ok_ = HDA_SUCCEEDED(status);
    if (HDA_FAILED(status))
        return status;

    const uint16_t width = uint16_t(reader_->hda_info(kInfoWidth));
    const uint16_t height = uint16_t(reader_->hda_info(kInfoHeight));
    const uint8_t res = uint8_t(reader_->hda_info(kInfoRes));
    log.log(kTagFilter, 1, "LVT drive_open ---- size = %d x %d, res = %d", width, height, res);
    for (auto& pin : video_)
        pin->set_format(width, height, res);
    audio_.set_audio_type(uint8_t(reader_->hda_info(kInfoAudio)));
    return status;
}

HDA_STATUS Engine::drive_close()
{
    auto& log = lvt_log();
    // The worker reads shared_.reader, so it is exited and joined before the reader is released.
    if (worker_.exists()) {
        worker_.call_worker(CMD_EXIT);
        worker_.join();
        log.log(kTagFilter, 1, "LVT drive_close() ---- after thread exiting");
    }
    if (!reader_)
        return HDA_OK;
    std::unique_ptr<CHV_HDA> old;
    {
        std::unique_lock<std::shared_mutex> lock(reader_mutex_);
        old = std::move(reader_);
        shared_.reader = nullptr;
    }
    // The reader is destroyed only after the lock is released.
    old.reset();
    open_ok_ = false;
    open_name_.clear();
    log.log(kTagFilter, 1, "LVT drive_close() ---- after HDA dtor");
    return HDA_OK;
}

HDA_STATUS Engine::active()
{
    auto& log = lvt_log();
    platform::time_begin_period(1);
    log.log(kTagFilter, 1, "LVT Active() ---- time period begin");
    if (!worker_.exists()) {
        if (!worker_.create([this] { return worker_main(); })) {
            log.log(kTagFilter, 1, "LVT Active() ---- Create() failed");
            return HDA_E_THREAD;
        }
        // A nonzero answer from CMD_INIT is returned as the status, and the worker thread is left
        // existing.
        const uint32_t r = worker_.call_worker(CMD_INIT);
        if (r != 0) {
            log.log(kTagFilter, 1, "LVT active ---- Init() failed");
            return r;
        }
    } else {
        log.log(kTagFilter, 1, "LVT Active() ---- thread exists");
    }
    worker_.call_worker(CMD_PAUSE);
    return HDA_OK;
}

void Engine::inactive()
{
    platform::time_end_period(1);
    lvt_log().log(kTagFilter, 1, "LVT Inactive() ---- time period end");
    if (worker_.exists()) {
        // ev_stop is set before CMD_STOP, so a worker waiting with stop on leaves that wait as
        // well.
        shared_.ev_stop.set();
        worker_.call_worker(CMD_STOP);
    }
}

}  // namespace lvt
