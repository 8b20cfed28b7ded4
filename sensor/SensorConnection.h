#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "can/CanAdapter.h"
#include "can/CanFrame.h"
#include "common/Clock.h"
#include "sensor/NotifyTarget.h"

namespace trelvin {

class MessageService;

// The program's link to one sensor speaking one protocol variant.
//
// Windows never wait on the bus: they put a request to the connection
// (RequestRead, RequestSample, ...), the connection's worker thread performs
// the exchange through the adapter and posts the operation's result to the
// notify target (wParam = result, 1 for success). The base class holds
// everything the windows read (parameter table, live values, scale factors,
// status-bit labels, firmware progress) and runs the worker; the protocol
// classes derive from it and implement the virtual operations.
//
// Worker rules:
// - One pending request per kind. A request of a kind that is already
//   pending is merged with it (one run, one result; the item or flag stored
//   last wins). Read and write share the request-item cell.
// - When several kinds are pending, they are served in the order read,
//   write, start stream, sample, stop stream, firmware download.
// - Quit (StopWorker) ends every bus wait and pause of the running operation
//   early through the adapter's WaitAbort() signal. Once quit is requested,
//   requests still pending are dropped and nothing more is posted.
// - The firmware request is refused (RequestFirmwareDownload returns 0)
//   from the moment it is accepted until the worker has finished it.
// - A firmware transfer's result goes to the target that was set when the
//   request was accepted (the window that started it), never to one set
//   later: a dialog closed during the transfer takes its result with it, and
//   the window that takes the target back meanwhile never mistakes the
//   transfer's result for the answer to one of its own requests.
//
// Hand-over: what an operation writes (parameter cells, live values,
// revision text, scale factors) is read by the UI thread after the
// operation's result has arrived. The cells are atomic words anyway, so a
// window that peeks early (the firmware dialog polls the progress) reads a
// whole value, never a torn one.
class SensorConnection {
public:
    static constexpr int kParameterCount = 25;
    static constexpr int kLiveValueCount = 5;   // 0 position (mm), 1 velocity, 2-4 status bytes
    static constexpr int kScaleCount = 5;       // 0 mm per count, 1 velocity multiplier
    static constexpr int kStatusLabelCount = 10;

    // Request kinds, in the order the worker serves them.
    enum RequestKind : int {
        kRequestRead = 0,
        kRequestWrite,
        kRequestStartStream,
        kRequestSample,
        kRequestStopStream,
        kRequestFirmwareDownload,
        kRequestQuit,
        kRequestKindCount
    };

    // How the worker thread is created; the default constructs a
    // std::thread. Creation failure is reported by throwing
    // std::system_error (as std::thread does).
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // The adapter is borrowed: the application owns it and it must outlive
    // the connection. The clock times every fixed wait of the protocols.
    explicit SensorConnection(CanAdapter& adapter, Clock& clock = SystemClock());
    // Stops a worker that is still running (owners call StopWorker first:
    // a protocol class's own operations are gone by the time this runs).
    virtual ~SensorConnection();
    SensorConnection(const SensorConnection&) = delete;
    SensorConnection& operator=(const SensorConnection&) = delete;

    // ---- Virtual operations --------------------------------------------
    // Starts the worker thread: 1 started (or already running), 0 failed
    // (string 28 shown through the message service). Returns once the
    // worker has run OnWorkerStart, so the caller may use the adapter again.
    virtual int StartWorker();
    // Quits and joins the worker; every bus wait of the running operation
    // ends early. Does nothing when no worker runs.
    virtual void StopWorker();
    // Node IDs / addresses the protocol accepts. Base: leaves both unchanged.
    virtual void GetAddressRange(uint32_t& lowest, uint32_t& highest);
    // Base: leaves the text unchanged.
    virtual void GetProtocolName(std::string& text);
    // The parameter item a test reads first. Base: 1.
    virtual uint32_t GetFirstIdentifyItem();
    // Sends the image named by the firmware path to the firmware node.
    // Base: 0.
    virtual int DownloadFirmware();
    virtual void SetSafetyVariant(uint32_t flag);
    virtual uint32_t IsSafetyVariant();
    // Stores the flag; 1 also sets the ten status-bit labels of the
    // alternate J1939 variant.
    virtual void SetAltVariant(uint32_t flag);
    virtual void SetPgn(uint32_t pgn);
    // Protocol operations run by the worker. Base answers: 0, 0,
    // ClearLiveValues + 1, 0, 1.
    virtual int ReadParameter(uint32_t item);
    virtual int WriteParameter(uint32_t item);
    virtual int StartStream();
    virtual int ReadSample();
    virtual int StopStream();

    // ---- Requests (UI thread; never block on the bus) -------------------
    void RequestRead(uint32_t item);
    void RequestWrite(uint32_t item);
    void RequestStartStream();
    void RequestSample();
    void RequestStopStream(uint32_t flag);
    // 0 (and nothing done) while a firmware request is pending or running;
    // otherwise stores node and path (kept exactly as given: Linux file names
    // are case-sensitive) and the current notify target (the transfer's
    // result goes there), sets the progress to 0 and returns 1.
    int RequestFirmwareDownload(uint32_t node, const std::string& path);

    // ---- Accessors ------------------------------------------------------
    void SetNotifyTarget(std::weak_ptr<NotifyTarget> target, uint32_t message);
    void SetNotifyTarget(const NotifyBinding& binding);
    // The current target, so that a dialog can restore it when it closes.
    NotifyBinding GetNotifyTarget() const;
    void SetNodeId(uint32_t nodeId);
    uint32_t GetNodeId() const;
    uint32_t GetSupportedBauds() const;
    uint32_t HasIdentifyDetails() const;
    // Copies the revision text into `text` only when `which` is 1.
    void GetRevisionText(int which, std::string& text) const;
    // Items outside 0-24 are ignored (Set) or read as 0 (Get).
    void SetParameter(uint32_t item, uint32_t value);
    uint32_t GetParameter(uint32_t item) const;
    uint32_t GetProgress() const;
    // Sets live values 0-4 to 0.0; returns 1.
    int ClearLiveValues();
    // Out-of-range indexes read as 0.0.
    double GetLiveValue(int index) const;
    double GetScale(int index) const;
    const std::array<std::string, kStatusLabelCount>& GetStatusLabels() const;

    // Reads up to `maximum` frames (ReadFrame with `timeoutMs`, log flag 1)
    // until one carries `identifier`: 1 as soon as it is in `frame`; 0 at the
    // first read that fails, after `maximum` other frames, or at once when
    // the worker is told to quit.
    int ReceiveFrameWithId(CanFrame& frame, uint32_t identifier, uint32_t timeoutMs,
                           uint32_t maximum);

    // ---- Platform services (set before StartWorker) ----------------------
    void SetClock(Clock& clock) { clock_ = &clock; }
    Clock& GetClock() const { return *clock_; }
    // Where failures are shown; not owned. Default: DefaultMessageService().
    void SetMessageService(MessageService* service) { messages_ = service; }
    MessageService& Messages() const;
    void SetThreadStarter(ThreadStarter starter) { threadStarter_ = std::move(starter); }
    CanAdapter& GetAdapter() const { return adapter_; }
    bool IsWorkerRunning() const;
    // 1 while a firmware request is pending or running.
    uint32_t IsBusy() const { return busy_.load(); }

protected:
    // Runs on the worker thread when it starts, before it serves any request
    // (a request queued before StartWorker waits for it). Its result is not
    // posted. Base: nothing.
    virtual void OnWorkerStart() {}
    // A fixed wait of the protocol, through the clock. Returns false at once
    // (or as soon as it happens) when the worker is told to quit; callers
    // then give up the operation.
    bool Pause(uint32_t ms);
    // True once StopWorker has asked the worker to end.
    bool QuitRequested() const;
    void SetRevisionText(std::string text);
    // The firmware request's path and node; read by DownloadFirmware.
    const std::string& GetFirmwarePath() const { return firmwarePath_; }
    uint32_t GetFirmwareNode() const { return firmwareNode_.load(); }
    void SetProgress(uint32_t bytes) { progress_.store(bytes); }
    // Flag of the stop-stream request being served.
    uint32_t GetStopFlag() const { return stopFlag_.load(); }

    // ---- Fields ---------------------------------------------------------
    CanAdapter& adapter_;
    std::atomic<uint32_t> nodeId_{0};
    std::atomic<uint32_t> supportedBauds_{0};
    std::atomic<uint32_t> identifyDetails_{0};
    uint32_t protocolWord_ = 0;
    uint32_t dataCycleTimeout_ = 0;
    std::array<std::atomic<double>, kLiveValueCount> liveValues_{};
    std::array<std::atomic<double>, kScaleCount> scale_{};
    std::array<std::atomic<uint32_t>, kParameterCount> parameters_{};
    std::array<std::string, kStatusLabelCount> statusLabels_{};
    std::atomic<uint32_t> stopFlag_{0};
    std::atomic<uint32_t> pgn_{65535};
    std::atomic<uint32_t> firmwareNode_{0};
    std::atomic<uint32_t> progress_{0};
    std::atomic<uint32_t> safetyFlag_{0};
    std::atomic<uint32_t> altVariant_{0};
    uint32_t expectedDataId_ = 0;
    uint32_t lastSampleStamp_ = 0;
    uint8_t addressSelector_ = 0;

private:
    void WorkerMain();
    // Marks a request of `kind` pending, storing `value` into `cell` first
    // (both under the worker lock), and wakes the worker.
    void PutRequest(RequestKind kind, uint32_t* cell = nullptr, uint32_t value = 0);
    int RunOperation(RequestKind kind, uint32_t item);
    void PostResult(const NotifyBinding& binding, int result);

    Clock* clock_;
    MessageService* messages_ = nullptr;
    ThreadStarter threadStarter_;

    // Worker state, guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable started_;  // signalled when OnWorkerStart is done
    bool workerStarted_ = false;
    std::thread worker_;
    std::array<bool, kRequestKindCount> pending_{};
    uint32_t requestItem_ = 0;
    uint32_t requestStopFlag_ = 0;
    NotifyBinding notify_;
    NotifyBinding firmwareNotify_;  // the target of the accepted firmware request

    std::atomic<uint32_t> busy_{0};
    std::string firmwarePath_;  // written by the accepted request, read by the worker

    mutable std::mutex revisionMutex_;
    std::string revisionText_;
};

}  // namespace trelvin
