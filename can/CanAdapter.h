#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "can/CanFrame.h"
#include "can/CommLog.h"
#include "can/LibraryLoader.h"
#include "common/CancelSignal.h"

namespace trelvin {

class MessageService;

// Adapter kinds, as stored in the settings ("Interface").
enum AdapterKind : int {
    kAdapterSystec = 0,
    kAdapterPeak = 1,
    kAdapterNiCan = 2,
    kAdapterSocketCan = 3,
};

// The abstract CAN adapter through which every frame passes. The base class
// owns the communications log and remembers the baud code; drivers derive
// from it. Results are 1 for success and 0 for failure.
class CanAdapter {
public:
    CanAdapter() = default;
    virtual ~CanAdapter();
    CanAdapter(const CanAdapter&) = delete;
    CanAdapter& operator=(const CanAdapter&) = delete;

    virtual int GetKind();
    virtual int Open();
    virtual void Close();
    virtual int SetBaudRate(uint32_t baudCode);
    virtual void GetDescription(std::string& text);
    virtual void BeginStream();
    virtual int ReadFrame(CanFrame& frame, uint32_t timeoutMs, int logFlag);
    virtual int ReadFrames(CanFrame* frames, uint32_t& count, int flag);
    virtual int WriteFrame(const CanFrame& frame, int logFlag);
    virtual int ResetReceive();
    virtual int SetAcceptance(int extended, uint32_t identifierA, uint32_t identifierB,
                              int remote, int anyRemote);

    uint32_t GetBaudRate() const { return baudCode_; }
    // Sets `text` to the code's display text; an unknown code leaves it unchanged.
    void GetBaudRateText(std::string& text) const;

    const CommLog& GetLog() const { return log_; }
    CommLog& GetLog() { return log_; }
    // Appends one line: "TX->" for direction 1, "RX<-" otherwise, then the
    // frame's identifier, length, flags and data bytes when a frame is given.
    void LogFrame(const CanFrame* frame, int direction);
    // Logs a frame handed to the bus: its line for log flag 1, otherwise
    // "TX->[RESERVED]" so that the contents (the unlock code) never appear.
    void LogSentFrame(const CanFrame& frame, int logFlag);
    // The line LogFrame would append.
    static std::string FormatFrameLine(const CanFrame* frame, int direction);

    uint32_t GetStreamWord() const { return streamWord_; }

    // Where Open reports its failures (message boxes). Not owned; the
    // default prints to standard error.
    void SetMessageService(MessageService* service) { messages_ = service; }
    MessageService& Messages() const;

    // Ends bus waits early: while raised, ReadFrame returns 0 promptly. The
    // sensor connection raises it to stop its worker thread.
    CancelSignal& WaitAbort() { return waitAbort_; }

    // The library-loading message (string 4) for a failed load: "Error =
    // 126" when the library is not installed, otherwise the loader's own
    // reason where the number stands.
    static std::string LibraryLoadText(const char* libraryName, const LibraryLoadFailure& failure);
    // The entry-point message (string 5) with the loader's reason where the
    // number stands.
    static std::string EntryPointText(const char* function, const char* libraryName,
                                      const std::string& reason);

protected:
    // Loads the vendor library into library_, first from `folder` (the
    // executable's folder when empty), then along the loader path; a library
    // an earlier Open left is released first. On failure the log gets the
    // loading message with the loader's reason, `failure` says what went
    // wrong, and the result is false.
    bool LoadVendorLibrary(const std::string& folder, const char* libraryName,
                           LibraryLoadFailure& failure);
    // Resolves one entry point of library_; when it is missing the log gets
    // the entry-point message and `text` is set to it.
    void* ResolveVendorEntry(const char* function, const char* libraryName, std::string& text);

    // The same rule in every driver, checked before a frame goes to the
    // library: more than 8 data bytes, or an identifier wider than its format
    // (11 or 29 bits), is not sent. The log gets "TX->" and the reason, and
    // the result is true (refused).
    bool RefuseUnsendable(const CanFrame& frame);
    // A frame a library handed over, kept within the frame's ranges: the
    // identifier cut to 11 or 29 bits by its format, the length at most 8.
    static void KeepInRange(CanFrame& frame);
    // The last step for every frame a driver hands over: the frame carries
    // the driver's receive time (or 0 where its library gives none), and
    // where that is not above the stamp of the frame handed over before it,
    // the stamp becomes that one plus 1. Stamps thus rise with every frame
    // (from 1 on), across BeginStream and rate changes, so a check for a
    // sample no newer than the last never takes a fresh frame for an old one.
    void StampReceived(CanFrame& frame);

    void* library_ = nullptr;  // dlopen handle of the vendor library
    uint32_t baudCode_ = 0;
    int kind_ = -1;
    uint32_t streamWord_ = 0;

private:
    CommLog log_;
    // The stamp of the last frame handed over. Receiving moves between the
    // worker and the UI thread; the atomic keeps each reading whole.
    std::atomic<uint32_t> lastStamp_{0};
    CancelSignal waitAbort_;
    MessageService* messages_ = nullptr;
};

}  // namespace trelvin
