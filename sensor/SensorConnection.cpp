/*
 * Runs the worker thread that serves the windows' requests one at a time and holds the base
 * operations the protocol classes override. Each Request call marks its kind pending under mutex_
 * and wakes the worker. WorkerMain takes the lowest pending kind, runs its operation outside the
 * lock, then posts the result to the notify target. StartWorker returns only after the worker has
 * run OnWorkerStart. StopWorker raises the adapter's wait-abort signal, joins the thread, then
 * clears all pending state.
 */
#include "sensor/SensorConnection.h"

#include <system_error>
#include <utility>

#include "common/MessageCatalogue.h"
#include "common/MessageService.h"

namespace trelvin {

namespace {

// Caption of the program's own message boxes.
constexpr const char* kMessageCaption = "Trelvin";

// Status-bit labels of the J1939 variant Y61.
constexpr std::array<const char*, SensorConnection::kStatusLabelCount> kAltVariantLabels = {
    "DE", "CE", "RE", "T", "NM", "MM", "LL", "WALL", "HL", "WAHL"};

}  // namespace

SensorConnection::SensorConnection(CanAdapter& adapter, Clock& clock)
    : adapter_(adapter), clock_(&clock) {}

SensorConnection::~SensorConnection() {
    // Owners stop the worker first; this only keeps a forgotten worker from
    // outliving the object (a joinable std::thread would end the process).
    SensorConnection::StopWorker();
}

// ---- Worker --------------------------------------------------------------

int SensorConnection::StartWorker() {
    // Stays 0 when the starter returns a thread that is not joinable without throwing, so the
    // message then shows 0.
    int error = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A running worker counts as success; no second thread is made and the quit flag is left
        // alone.
        if (worker_.joinable()) return 1;
        pending_[kRequestQuit] = false;
        // Cleared so that the wait below waits for this worker's start hook, not for a flag left
        // by an earlier run.
        workerStarted_ = false;
        try {
            std::function<void()> body = [this] { WorkerMain(); };
            // A set starter replaces std::thread construction. Either way, a std::system_error
            // thrown here is caught and its code shown below.
            worker_ = threadStarter_ ? threadStarter_(std::move(body))
                                     : std::thread(std::move(body));
        } catch (const std::system_error& failure) {
            error = failure.code().value();
        }
        if (worker_.joinable()) {
            // The start hook uses the adapter: the caller gets it back only
            // when the hook is done.
            started_.wait(lock, [this] { return workerStarted_; });
            return 1;
        }
    }
    // Shown after the lock is released, so the worker lock is not held while the message service
    // runs.
    Messages().Show(FormatText(Msg(28), error), kMessageCaption, MessageIcon::Warning,
                    MessageButtons::Ok);
    return 0;
}

void SensorConnection::StopWorker() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!worker_.joinable()) return;
        pending_[kRequestQuit] = true;
        // The thread is moved out so it can be joined without mutex_. The worker takes mutex_ to
        // finish its loop, so joining while holding it could never end.
        worker = std::move(worker_);
    }
    // Every bus wait and pause of the running operation watches this signal,
    // so the operation returns at once and the join below is prompt.
    adapter_.WaitAbort().Raise();
    // notify_all wakes a worker idle in wake_.wait; the quit flag set above satisfies its
    // predicate.
    wake_.notify_all();
    worker.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Requests left when the worker quit are dropped; a restarted worker
        // begins with none, and a dropped firmware request no longer blocks.
        pending_.fill(false);
        busy_.store(0);
    }
    // Reset only after the join, so the next worker's waits do not end at once.
    adapter_.WaitAbort().Reset();
}

bool SensorConnection::IsWorkerRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return worker_.joinable();
}

void SensorConnection::WorkerMain() {
    // The start hook runs before the first request is taken, on this thread,
    // so it never shares the adapter with a request queued before the start.
    OnWorkerStart();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workerStarted_ = true;
    }
    started_.notify_all();
    for (;;) {
        RequestKind kind = kRequestQuit;
        uint32_t item = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] {
                for (bool p : pending_)
                    if (p) return true;
                return false;
            });
            // Quit takes precedence over every other pending kind; the others stay set until
            // StopWorker clears them.
            if (pending_[kRequestQuit]) return;
            // Lowest index first gives the serving order. With read and sample both pending, read
            // runs now and sample on the next pass. Because the predicate held and quit is not
            // set, some earlier kind is always found.
            for (int k = 0; k < kRequestQuit; ++k) {
                if (pending_[k]) {
                    kind = static_cast<RequestKind>(k);
                    break;
                }
            }
            pending_[kind] = false;
            // Copied under the lock, so a RequestRead or RequestWrite arriving during the run
            // changes only the next run's item.
            item = requestItem_;
            // Published only when the stop request is taken, so GetStopFlag reports the flag of
            // the request being served.
            if (kind == kRequestStopStream) stopFlag_.store(requestStopFlag_);
        }

        // Runs without mutex_, so windows can keep queueing requests during a long bus exchange.
        const int result = RunOperation(kind, item);

        bool quitting;
        NotifyBinding binding;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kind == kRequestFirmwareDownload) {
                // Busy is cleared and the binding taken in one locked step, so a firmware request
                // accepted afterwards gets its own binding and is not posted this result.
                busy_.store(0);
                binding = std::move(firmwareNotify_);
                firmwareNotify_ = NotifyBinding{};
            } else {
                // Read after the run, so a target set during the operation receives its result.
                binding = notify_;
            }
            quitting = pending_[kRequestQuit];
        }
        // An operation cut short by quit did not fail on the bus; its result
        // would only mislead the window.
        if (!quitting) PostResult(binding, result);
    }
}

int SensorConnection::RunOperation(RequestKind kind, uint32_t item) {
    switch (kind) {
        case kRequestRead: return ReadParameter(item);
        case kRequestWrite: return WriteParameter(item);
        case kRequestStartStream: return StartStream();
        case kRequestSample: return ReadSample();
        case kRequestStopStream: return StopStream();
        case kRequestFirmwareDownload: return DownloadFirmware();
        default: return 0;
    }
}

void SensorConnection::PostResult(const NotifyBinding& binding, int result) {
    // The strong reference keeps the target alive for the call; a target
    // whose owner has gone yields nothing.
    if (std::shared_ptr<NotifyTarget> target = binding.target.lock())
        target->Post(binding.message, static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0);
}

bool SensorConnection::Pause(uint32_t ms) {
    return clock_->Sleep(ms, &adapter_.WaitAbort());
}

// Reads the adapter signal rather than pending_, so no lock is taken during bus loops.
bool SensorConnection::QuitRequested() const { return adapter_.WaitAbort().Raised(); }

// ---- Requests ------------------------------------------------------------

void SensorConnection::PutRequest(RequestKind kind, uint32_t* cell, uint32_t value) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cell) *cell = value;
        pending_[kind] = true;
    }
    // Only the worker waits on wake_, so one notification is enough.
    wake_.notify_one();
}

// Read and write share requestItem_. RequestRead(3) followed by RequestWrite(7) before the worker
// wakes runs both operations with item 7.
void SensorConnection::RequestRead(uint32_t item) { PutRequest(kRequestRead, &requestItem_, item); }

void SensorConnection::RequestWrite(uint32_t item) {
    PutRequest(kRequestWrite, &requestItem_, item);
}

void SensorConnection::RequestStartStream() { PutRequest(kRequestStartStream); }

void SensorConnection::RequestSample() { PutRequest(kRequestSample); }

void SensorConnection::RequestStopStream(uint32_t flag) {
    PutRequest(kRequestStopStream, &requestStopFlag_, flag);
}

int SensorConnection::RequestFirmwareDownload(uint32_t node, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The check and the set of busy_ happen under one lock, so of two concurrent calls only
        // one is accepted.
        if (busy_.load() != 0) return 0;
        firmwareNode_.store(node);
        firmwarePath_ = path;
        // The target is captured now; WorkerMain posts the transfer's result to this copy, not to
        // notify_.
        firmwareNotify_ = notify_;
        progress_.store(0);
        busy_.store(1);
        pending_[kRequestFirmwareDownload] = true;
    }
    wake_.notify_one();
    return 1;
}

// ---- Base operations -----------------------------------------------------

void SensorConnection::GetAddressRange(uint32_t&, uint32_t&) {}

void SensorConnection::GetProtocolName(std::string&) {}

uint32_t SensorConnection::GetFirstIdentifyItem() { return 1; }

int SensorConnection::DownloadFirmware() { return 0; }

void SensorConnection::SetSafetyVariant(uint32_t flag) { safetyFlag_.store(flag); }

uint32_t SensorConnection::IsSafetyVariant() { return safetyFlag_.load(); }

void SensorConnection::SetAltVariant(uint32_t flag) {
    altVariant_.store(flag);
    // Any other value stores the flag but leaves the labels as they are.
    if (flag == 1) {
        for (int i = 0; i < kStatusLabelCount; ++i) statusLabels_[i] = kAltVariantLabels[i];
    }
}

void SensorConnection::SetPgn(uint32_t pgn) { pgn_.store(pgn); }

int SensorConnection::ReadParameter(uint32_t) { return 0; }

int SensorConnection::WriteParameter(uint32_t) { return 0; }

int SensorConnection::StartStream() {
    ClearLiveValues();
    return 1;
}

int SensorConnection::ReadSample() { return 0; }

int SensorConnection::StopStream() { return 1; }

// ---- Accessors -----------------------------------------------------------

void SensorConnection::SetNotifyTarget(std::weak_ptr<NotifyTarget> target, uint32_t message) {
    SetNotifyTarget(NotifyBinding{std::move(target), message});
}

void SensorConnection::SetNotifyTarget(const NotifyBinding& binding) {
    std::lock_guard<std::mutex> lock(mutex_);
    notify_ = binding;
}

NotifyBinding SensorConnection::GetNotifyTarget() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notify_;
}

void SensorConnection::SetNodeId(uint32_t nodeId) { nodeId_.store(nodeId); }

uint32_t SensorConnection::GetNodeId() const { return nodeId_.load(); }

uint32_t SensorConnection::GetSupportedBauds() const { return supportedBauds_.load(); }

uint32_t SensorConnection::HasIdentifyDetails() const { return identifyDetails_.load(); }

void SensorConnection::GetRevisionText(int which, std::string& text) const {
    // For any other value of `which`, `text` is left unchanged.
    if (which != 1) return;
    // A lock separate from mutex_, so reading the text never waits on the request lock.
    std::lock_guard<std::mutex> lock(revisionMutex_);
    text = revisionText_;
}

void SensorConnection::SetRevisionText(std::string text) {
    std::lock_guard<std::mutex> lock(revisionMutex_);
    revisionText_ = std::move(text);
}

void SensorConnection::SetParameter(uint32_t item, uint32_t value) {
    // The item is unsigned, so a negative index converted by the caller is very large and ignored.
    if (item < kParameterCount) parameters_[item].store(value);
}

uint32_t SensorConnection::GetParameter(uint32_t item) const {
    return item < kParameterCount ? parameters_[item].load() : 0;
}

uint32_t SensorConnection::GetProgress() const { return progress_.load(); }

int SensorConnection::ClearLiveValues() {
    for (auto& value : liveValues_) value.store(0.0);
    return 1;
}

double SensorConnection::GetLiveValue(int index) const {
    return index >= 0 && index < kLiveValueCount ? liveValues_[index].load() : 0.0;
}

double SensorConnection::GetScale(int index) const {
    return index >= 0 && index < kScaleCount ? scale_[index].load() : 0.0;
}

const std::array<std::string, SensorConnection::kStatusLabelCount>&
SensorConnection::GetStatusLabels() const {
    return statusLabels_;
}

MessageService& SensorConnection::Messages() const {
    // A null service falls back to DefaultMessageService() on every call.
    return messages_ ? *messages_ : DefaultMessageService();
}

// ---- Shared by the protocols ---------------------------------------------

int SensorConnection::ReceiveFrameWithId(CanFrame& frame, uint32_t identifier,
                                         uint32_t timeoutMs, uint32_t maximum) {
    // Only the identifier is compared; frame format, remote flag and object echo are not checked.
    // Each read gets the full timeout, so 10 frames at 100 ms can take up to 1 s. A maximum of 0
    // returns 0 without reading.
    for (uint32_t i = 0; i < maximum; ++i) {
        if (QuitRequested()) return 0;
        if (adapter_.ReadFrame(frame, timeoutMs, 1) != 1) return 0;
        if (frame.identifier == identifier) return 1;
    }
    return 0;
}

}  // namespace trelvin
