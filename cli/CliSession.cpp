/*
 * Runs one trelvin-cli command against a sensor and reports it as text or JSON. RunCli parses the
 * arguments and hands them to a CliSession. Its Run resolves the target, checks the arguments
 * before the bus is touched, opens the adapter and connection, and dispatches to the command's
 * method. Every bus operation goes through Request: it issues a call that the connection's worker
 * completes by posting to WaitingTarget, and it polls ShouldStop for Ctrl-C or the deadline while
 * it waits. Commands fill result_, failures fill error_ and details_, and Finish merges them into
 * the final output.
 */
#include "cli/CliSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <thread>

#include "can/AdapterFactory.h"
#include "can/BaudRate.h"
#include "can/LibraryLoader.h"
#include "cli/ParameterItems.h"
#include "cli/SampleOutput.h"
#include "cli/CliTestRun.h"
#include "cli/SdoAbort.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/ConnectionSettings.h"
#include "sensor/ProtocolFrames.h"
#include "ui/FirmwarePreparation.h"

namespace trelvin::cli {

// Receives the connection's results on the worker thread and hands them to
// the waiting main thread.
class WaitingTarget final : public NotifyTarget {
public:
    void Post(uint32_t, uintptr_t wParam, intptr_t) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only wParam is kept, narrowed to int; the message ID and lParam are dropped. Results
            // queue in the order they arrive.
            results_.push_back(static_cast<int>(static_cast<intptr_t>(wParam)));
        }
        // The notify comes after the lock is released, so the woken waiter can take the mutex at
        // once.
        arrived_.notify_all();
    }
    bool WaitFor(int& result, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers a result posted before the wait began. False means the timeout
        // passed with the queue still empty.
        if (!arrived_.wait_for(lock, timeout, [this] { return !results_.empty(); })) return false;
        result = results_.front();
        results_.pop_front();
        return true;
    }
    // Request calls this before it issues a call, so a result left over from an earlier request is
    // not taken for the new one.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<int> results_;
};

// Message boxes of the adapter and the connection become error lines.
class CliMessages final : public MessageService {
public:
    explicit CliMessages(std::ostream& err) : err_(err) {}
    MessageAnswer Show(const std::string& text, const std::string&, MessageIcon,
                       MessageButtons buttons) override {
        std::string line = text;
        // Line breaks become spaces, so each message stays on one error line.
        for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
        {
            std::lock_guard<std::mutex> lock(mutex_);
            err_ << "trelvin-cli: " << line << std::endl;
            shown_.push_back(line);
        }
        // No one is there to answer, so the answer depends on the buttons. Yes/no boxes get No,
        // retry/ok-cancel boxes get Cancel, and any other box gets Ok.
        switch (buttons) {
            case MessageButtons::YesNo:
            case MessageButtons::YesNoCancel: return MessageAnswer::No;
            case MessageButtons::RetryCancel:
            case MessageButtons::OkCancel: return MessageAnswer::Cancel;
            default: return MessageAnswer::Ok;
        }
    }
    std::vector<std::string> Shown() {
        // A copy is returned under the lock, because Show may run on another thread at the same
        // time.
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::ostream& err_;
    std::vector<std::string> shown_;
};

namespace {

std::string Hex8(uint32_t value) { return FormatText("%08X", value); }

bool IsCanOpen(int protocol) { return IsCanOpenProtocol(protocol); }

// Seconds a command may take unless --timeout says otherwise; 0: no limit.
uint32_t DefaultTimeoutSeconds(Command command) {
    // Flash gets 600 s. Stream, test, search and detect have no limit. Identify, read, write and
    // any other command get 30 s.
    switch (command) {
        case Command::kFlash: return 600;
        case Command::kStream:
        case Command::kTest:
        case Command::kSearch:
        case Command::kDetect: return 0;
        default: return 30;
    }
}

// The J1939 address read leaves this in the cell when no sensor answered.
constexpr uint32_t kNoAnswer = 0xFFFFFFFF;

}  // namespace

// interrupts is only read here; a count above zero means Ctrl-C was pressed.
CliSession::CliSession(const CliOptions& options, const Settings& profile, std::ostream& out,
                       std::ostream& err, const std::atomic<int>& interrupts)
    : options_(options),
      profile_(profile),
      out_(out),
      err_(err),
      interrupts_(interrupts),
      messages_(std::make_unique<CliMessages>(err)),
      target_(std::make_shared<WaitingTarget>()) {}

CliSession::~CliSession() {
    // The connection was built on *adapter_. So its worker is stopped and the connection destroyed
    // before the adapter is closed.
    if (connection_) connection_->StopWorker();
    connection_.reset();
    if (adapter_) adapter_->Close();
}

void CliSession::Line(const std::string& text) {
    // In JSON mode the human-readable lines are left out, so standard output holds only JSON.
    if (!options_.json) out_ << text << '\n';
}

// Every failure is printed at once, but only the first becomes error_, the text Finish reports.
// The code is passed through, so callers can write return Fail(...).
int CliSession::Fail(const std::string& message, int code) {
    err_ << "trelvin-cli: " << message << std::endl;
    if (error_.empty()) error_ = message;
    return code;
}

int CliSession::FailRequest(const std::string& failure, std::size_t logStart) {
    SdoAbort abort;
    // logStart marks where the failed request's log lines begin, so only frames of this request
    // are searched. When an SDO abort is found, its code and meaning go into details_ and the
    // message names the refused object.
    if (adapter_ && FindSdoAbort(adapter_->GetLog().SnapshotFrom(logStart), abort)) {
        details_["abort_code"] = abort.code;
        details_["abort_meaning"] = SdoAbortMeaning(abort.code);
        return Fail(FormatText("%s: the sensor refused object %04Xh/%u with SDO abort code "
                               "%08Xh (%s)",
                               failure.c_str(), abort.index, abort.sub, abort.code,
                               SdoAbortMeaning(abort.code)));
    }
    return Fail(failure);
}

int CliSession::Finish(int code) {
    std::vector<std::string> log;
    if (options_.log && adapter_) log = adapter_->GetLog().Snapshot();
    if (options_.json) {
        Json object = Json::object();
        object["ok"] = code == kExitOk;
        // An error code with no recorded error_ is reported as "interrupted".
        if (code != kExitOk) object["error"] = error_.empty() ? "interrupted" : error_;
        for (auto& [key, value] : details_.items()) object[key] = value;
        // details_ is written after the fixed fields, and result_ only adds keys that are not yet
        // present. The fixed fields and details_ therefore win on a clash, and "log" is set last.
        for (auto& [key, value] : result_.items())
            if (!object.contains(key)) object[key] = value;
        if (options_.log) object["log"] = log;
        out_ << DumpJson(object) << '\n';
    } else if (options_.log) {
        out_ << "Communications log:\n";
        for (const auto& line : log) out_ << line << '\n';
    }
    // errno is cleared before the flushes, so OutputFailed names the error of these writes rather
    // than an older one.
    errno = 0;
    out_.flush();
    err_.flush();
    // A failed write only turns success into a failure; an existing failure code is kept.
    if (OutputFailed() && code == kExitOk) code = kExitFailed;
    return code;
}

int CliSession::Run() {
    int code = Execute();
    // An interrupt or a timeout replaces error_ and the exit code with the stop reason. Usage
    // errors are the exception and keep theirs.
    if (interrupted_ && code != kExitUsage) {
        if (timedOut_) {
            error_ = FormatText("the command did not finish within %u s (--timeout)", limitSeconds_);
            code = kExitTimedOut;
        } else {
            error_ = "interrupted";
            code = kExitInterrupted;
        }
        const std::string state = SensorState();
        if (!state.empty()) details_["sensor_state"] = state;
        err_ << "trelvin-cli: " << error_ << (state.empty() ? "" : ": " + state) << std::endl;
    }
    // The worker is stopped before Finish takes the log snapshot and writes the result.
    if (connection_) connection_->StopWorker();
    return Finish(code);
}

std::string CliSession::SensorState() const {
    if (!adapter_) return "";
    if (options_.command == Command::kFlash) {
        // flashRequested_ is set just before the download request, so false means nothing of the
        // image went out.
        if (!flashRequested_) return "nothing was sent to the sensor";
        const uint32_t sent = connection_->GetProgress();
        bool reset = false;
        // Each log line from the flash request's start is checked for this exact prefix. A match
        // counts as the reset having been sent.
        for (const std::string& line : adapter_->GetLog().SnapshotFrom(requestLogStart_))
            if (line.rfind("TX->ID:00000000h,L=2,[81]", 0) == 0) reset = true;
        if (reset)
            return "the whole image was sent and the sensor was reset: it is restarting with the "
                   "new firmware";
        if (sent == 0)
            return "the sensor may be waiting in its boot loader without an image: flash again";
        // Example: flashSize_ 4096 with 1000 bytes sent reports "1000 of 4096 bytes".
        if (sent < flashSize_)
            return FormatText("the sensor is still in the boot loader with %u of %u bytes of "
                              "the image: flash again",
                              sent, flashSize_);
        return "the whole image was sent but the sensor was not reset: it may still be in the "
               "boot loader; power it off and on, then identify it";
    }
    // Item 3 is the node ID/address, range-checked in Execute. Item 2 is the baud code that Write
    // turns into "bitrate".
    if (options_.command == Command::kWrite && writeRequested_) {
        const uint32_t item = writeItem_;
        const bool canOpen = IsCanOpen(run_.protocol);
        if (item == 3 && canOpen)
            return FormatText("the sensor may still be in LSS configuration mode, with node ID "
                              "%02Xh stored or still %02Xh: power it off and on, then look for it "
                              "at both",
                              writeValue_, run_.node);
        if (item == 3)
            return FormatText("the sensor's address may already be %02Xh or still %02Xh: look "
                              "for it at both",
                              writeValue_, run_.node);
        if (item == 2 && canOpen)
            return FormatText("the sensor may still be in LSS configuration mode, with %s "
                              "stored or its old bit rate: power it off and on, then look for it "
                              "at both bit rates",
                              BaudCodeText(writeValue_) ? BaudCodeText(writeValue_) : "a new bit rate");
        if (item == 24)
            return "the EEPROM may or may not have been erased";
    }
    return "";
}

bool CliSession::ShouldStop() {
    // An interrupt is checked before the deadline, and timedOut_ records which one stopped the run
    // for Run's message. With no limit the deadline is time_point::max and is never reached.
    if (interrupts_.load() > 0) {
        timedOut_ = false;
        return true;
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
        timedOut_ = true;
        return true;
    }
    return false;
}

bool CliSession::OutputFailed() {
    // The message is printed only the first time. It names the output that failed: the error
    // output when standard output is still good. A zero errno is reported as EIO.
    if (out_ && err_) return false;
    if (!outputFailed_) {
        outputFailed_ = true;
        const int error = errno;
        const std::string message =
            std::string("unable to write the ") + (out_ ? "error output" : "output") + ": " +
            std::strerror(error ? error : EIO);
        if (error_.empty()) error_ = message;
        err_ << "trelvin-cli: " << message << std::endl;
    }
    return true;
}

bool CliSession::OpenAdapter() {
    // The message service is attached before Open, so the adapter's boxes during opening already
    // become error lines. Open and SetBaudRate report success as 1.
    AdapterOptions adapterOptions;
    adapterOptions.libraryFolder = ExecutableFolder();
    adapterOptions.socketCanInterface = run_.interfaceName;
    adapter_ = CreateAdapter(run_.adapterKind, adapterOptions);
    if (!adapter_) {
        Fail(FormatText("no adapter of kind %d (0 systec, 1 peak, 2 nican, 3 socketcan)",
                        run_.adapterKind));
        return false;
    }
    adapter_->SetMessageService(messages_.get());
    if (adapter_->Open() != 1) {
        Fail(FormatText("unable to open the %s adapter", AdapterKindName(run_.adapterKind)));
        return false;
    }
    // The resolved bit rate is turned back into the adapter's baud code.
    const uint32_t code = BaudCodeFromBitsPerSecond(run_.bitsPerSecond);
    if (adapter_->SetBaudRate(code) != 1) {
        Fail(FormatText("unable to set the bit rate to %s", BaudCodeText(code)));
        return false;
    }
    adapter_->ResetReceive();

    // The lambdas pass the section, key and default straight to the profile. The connection
    // settings therefore come from the same profile as the run target.
    const ConnectionSettings settings = LoadConnectionSettings(
        [&](const std::string& s, const std::string& k, int d) { return profile_.ReadInt(s, k, d); },
        [&](const std::string& s, const std::string& k, const std::string& d) {
            return profile_.ReadString(s, k, d);
        });
    connection_ = CreateConnection(run_.protocol, *adapter_, SystemClock(), settings);
    connection_->SetMessageService(messages_.get());
    // Results of this connection are posted to target_, where Request waits for them.
    connection_->SetNotifyTarget(target_, kMsgConnectionResult);
    connection_->SetNodeId(run_.node);
    return true;
}

int CliSession::Execute() {
    std::string error;
    // Checks that need no bus come first and fail with the usage code, so a bad argument never
    // opens the adapter.
    if (!ResolveRunTarget(options_, profile_, run_, error)) return Fail(error, kExitUsage);
    // The overall deadline: a sensible default per command, or --timeout.
    limitSeconds_ = options_.timeoutSeconds ? *options_.timeoutSeconds
                                            : DefaultTimeoutSeconds(options_.command);
    // Zero means no deadline. Example: --timeout 0 on flash removes its 600 s default, while a
    // plain read must finish 30 s after this line.
    deadline_ = limitSeconds_ ? std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds_)
                              : std::chrono::steady_clock::time_point::max();
    const int protocol = run_.protocol;

    // Check what can be checked before the bus is touched.
    uint32_t lowest = 0, highest = 0;
    SensorAddressRange(protocol, lowest, highest);
    // The node is checked against the resolved protocol's range. Example: node 0 fails for CANopen
    // (1-127) but passes for J1939 (0-253).
    if (run_.node < lowest || run_.node > highest)
        return Fail(FormatText(Msg(33), run_.node, lowest, highest), kExitUsage);
    if (options_.command == Command::kRead || options_.command == Command::kWrite) {
        ItemInfo info{};
        if (!FindItem(options_.arguments[0], info))
            return Fail("unknown item '" + options_.arguments[0] + "'", kExitUsage);
        const uint32_t item = info.item;
        const bool supported = options_.command == Command::kRead ? CanRead(protocol, item)
                                                                   : CanWrite(protocol, item);
        if (!supported)
            return Fail(FormatText("the %s variant cannot %s item %u (%s)",
                                   ProtocolShortName(protocol),
                                   options_.command == Command::kRead ? "read" : "write", item,
                                   info.name),
                        kExitUsage);
        if (options_.command == Command::kWrite) {
            uint32_t fixed = 0;
            const bool hasFixed = FixedItemValue(item, fixed);
            // An item with a fixed value may be written without one. The fixed value is appended
            // as hex text and then parsed like a given value.
            if (options_.arguments.size() < 2) {
                if (!hasFixed)
                    return Fail(FormatText("write %s needs a value", info.name), kExitUsage);
                options_.arguments.push_back(FormatText("0x%08X", fixed));
            }
            uint32_t value = 0;
            if (!ParseItemValue(item, options_.arguments[1], value)) {
                // For an item with a fixed value, a rejected value means one was given that the
                // item does not take.
                if (hasFixed)
                    return Fail(FormatText("write %s takes no value (it always sends %08Xh)",
                                           info.name, fixed),
                                kExitUsage);
                return Fail("invalid value '" + options_.arguments[1] + "'", kExitUsage);
            }
            // A new node ID/address must fit the same range as the current one.
            if (item == 3 && (value < lowest || value > highest))
                return Fail(FormatText(Msg(33), value, lowest, highest), kExitUsage);
        }
    }
    // --target is only range-checked when given; otherwise Flash picks the node.
    if (options_.command == Command::kFlash && options_.target) {
        BootLoaderNodeRange(lowest, highest);
        if (*options_.target < lowest || *options_.target > highest)
            return Fail(FormatText(Msg(33), *options_.target, lowest, highest), kExitUsage);
    }

    // Detection asks for the firmware revision as the window does, through
    // a CANopen connection whatever the variant.
    if (options_.command == Command::kDetect) run_.protocol = kProtocolQ51;
    // Detection switches the protocol after the node check, so the node was checked against the
    // resolved variant.
    if (!OpenAdapter()) return kExitFailed;
    // The test builds its connection itself, as the window does.
    if (options_.command == Command::kTest) return Test();
    // StartWorker reports success as 1.
    if (connection_->StartWorker() != 1) return Fail("unable to start the connection");

    switch (options_.command) {
        case Command::kIdentify: return Identify();
        case Command::kRead: return Read();
        case Command::kWrite: return Write();
        case Command::kStream: return Stream();
        case Command::kFlash: return Flash();
        case Command::kSearch: return Search();
        case Command::kDetect: return Detect();
        case Command::kTest:
        // kTest has already returned above, and kNone falls through to the usage code.
        case Command::kNone: break;
    }
    return kExitUsage;
}

int CliSession::Request(const std::function<void(SensorConnection&)>& issue, bool interruptible,
                        const std::function<void()>& onTick) {
    // requestLogStart_ marks where this request's log lines begin, for FailRequest and
    // SensorState.
    target_->Clear();
    requestLogStart_ = adapter_->GetLog().Size();
    issue(*connection_);
    for (;;) {
        int result = 0;
        // The wait runs in 100 ms slices. Between slices, onTick runs and the stop check is made.
        if (target_->WaitFor(result, std::chrono::milliseconds(100))) return result;
        if (onTick) onTick();
        // A non-interruptible request keeps waiting until its result is posted. An interruptible
        // one returns -1 with interrupted_ set, which Run turns into the interrupt or timeout
        // exit.
        if (interruptible && ShouldStop()) {
            interrupted_ = true;
            connection_->StopWorker();  // ends the bus waits at once
            return -1;
        }
    }
}

bool CliSession::ReadItem(uint32_t item, const std::string& failure) {
    const int r = Request([item](SensorConnection& c) { c.RequestRead(item); });
    if (r == 1) return true;
    // After an interrupt no failure is reported here; Run reports the stop instead.
    if (!interrupted_) FailRequest(failure, requestLogStart_);
    return false;
}

int CliSession::Identify() {
    const int protocol = run_.protocol;
    std::string name, baud;
    connection_->GetProtocolName(name);
    adapter_->GetBaudRateText(baud);
    const uint32_t node = connection_->GetNodeId();
    Line(FormatText(Msg(30), name.c_str()));
    Line(FormatText(Msg(31), baud.c_str()));
    Line(FormatText(Msg(34), node));
    result_["adapter"] = AdapterKindName(run_.adapterKind);
    result_["protocol"] = name;
    result_["variant"] = ProtocolShortName(protocol);
    result_["bitrate"] = run_.bitsPerSecond;
    result_["node_id"] = node;

    // The first item tells whether a sensor answers at this node at all.
    const uint32_t first = connection_->GetFirstIdentifyItem();
    // J1939 variants preset the first item's cell to kNoAnswer. If the read fails but the cell has
    // changed, a sensor answered at another address. Example: --node 80h with the answer 81h
    // suggests --node 81h.
    if (!IsCanOpen(protocol)) connection_->SetParameter(first, kNoAnswer);
    if (Request([first](SensorConnection& c) { c.RequestRead(first); }) != 1) {
        // The code is replaced by Run's interrupt or timeout handling.
        if (interrupted_) return kExitFailed;
        const uint32_t found = connection_->GetParameter(first);
        if (!IsCanOpen(protocol) && found != kNoAnswer) {
            details_["found_address"] = found;
            return Fail(FormatText("%s: a sensor answered with address %02Xh, not %02Xh "
                                   "(give --node %02Xh to talk to it)",
                                   Msg(63), found, node, found));
        }
        return FailRequest(Msg(63), requestLogStart_);
    }
    auto code = [&](uint32_t item) { return CodeText(connection_->GetParameter(item)); };

    if (IsCanOpen(protocol)) {
        const uint32_t serial = connection_->GetParameter(0);
        // Item 0, the serial number, is taken from its cell here without a request of its own.
        if (!ReadItem(7, Msg(94))) return kExitFailed;
        Line(FormatText(Msg(89), code(7).c_str()));
        Line(FormatText(Msg(39), serial));
        result_["model"] = code(7);
        result_["serial_number"] = serial;
    } else {
        // Y61 also reads item 22, the minimum position used further down.
        if (protocol == kProtocolY61 && !ReadItem(22, Msg(95))) return kExitFailed;
        // The reads run in order, and the first failure stops the rest.
        if (!ReadItem(9, Msg(96)) || !ReadItem(10, Msg(97)) || !ReadItem(11, Msg(98)) ||
            !ReadItem(7, Msg(94)) || !ReadItem(0, Msg(38)))
            return kExitFailed;
        Line(FormatText(Msg(91), code(9).c_str()));
        Line(FormatText(Msg(92), code(10).c_str()));
        Line(FormatText(Msg(93), code(11).c_str()));
        Line(FormatText(Msg(89), code(7).c_str()));
        Line(FormatText(Msg(39), connection_->GetParameter(0)));
        result_["connection"] = code(9);
        result_["input_voltage"] = code(10);
        result_["output_type"] = code(11);
        result_["model"] = code(7);
        result_["serial_number"] = connection_->GetParameter(0);
    }

    if (!ReadItem(1, Msg(41))) return kExitFailed;
    std::string revision;
    connection_->GetRevisionText(1, revision);
    Line(FormatText(Msg(40), revision.c_str()));
    result_["firmware_revision"] = revision;

    if (IsCanOpen(protocol)) {
        if (!ReadItem(17, "Unable to read transmission type")) return kExitFailed;
        const uint32_t type = connection_->GetParameter(17);
        Line(FormatText("Transmission Type = %d", static_cast<int>(type)));
        result_["transmission_type"] = type;
    } else if (protocol == kProtocolY61) {
        if (!ReadItem(21, "Unable to read PGN") || !ReadItem(23, "Unable to read sensor length") ||
            !ReadItem(15, "Unable to read cycle time"))
            return kExitFailed;
        const uint32_t pgn = connection_->GetParameter(21);
        // Items 22 and 23 are signed tenths of a millimetre. Example: 50 and 2550 give 5 mm and
        // 255 mm, a 250 mm stroke.
        const double minimum = static_cast<int32_t>(connection_->GetParameter(22)) * 0.1;
        const double maximum = static_cast<int32_t>(connection_->GetParameter(23)) * 0.1;
        Line(FormatText("PGN Number = %04X hex", pgn));
        Line(FormatText("Min Position %0.0f mm", minimum));
        Line(FormatText("Max Position %0.0f mm", maximum));
        Line(FormatText("Sensor Stroke Length = %0.0f mm", maximum - minimum));
        Line(FormatText("Cycle Time = %d ms", static_cast<int>(connection_->GetParameter(15))));
        result_["pgn"] = pgn;
        result_["min_position_mm"] = Millimetres(minimum);
        result_["max_position_mm"] = Millimetres(maximum);
        result_["stroke_mm"] = Millimetres(maximum - minimum);
        result_["cycle_time_ms"] = connection_->GetParameter(15);
    }
    return kExitOk;
}

int CliSession::Read() {
    ItemInfo info{};
    // Execute has already checked the item name and support, so the lookup result is not checked
    // again.
    FindItem(options_.arguments[0], info);
    const uint32_t item = info.item;
    // The J1939 address read fails when another address answers: tell the
    // two cases apart by what the cell holds afterwards.
    connection_->SetParameter(item, kNoAnswer);
    const int r = Request([item](SensorConnection& c) { c.RequestRead(item); });
    // interrupted_ is checked before r, so an interrupted read never reaches the failure messages.
    if (interrupted_) return kExitFailed;
    const uint32_t value = connection_->GetParameter(item);
    result_["item"] = item;
    result_["name"] = info.name;
    if (r != 1) {
        if (item == 3 && !IsCanOpen(run_.protocol) && value != kNoAnswer) {
            details_["found_address"] = value;
            return Fail(FormatText("a sensor answered with address %02Xh, not %02Xh "
                                   "(give --node %02Xh to talk to it)",
                                   value, connection_->GetNodeId(), value));
        }
        return FailRequest(std::string("Unable to read ") + info.description, requestLogStart_);
    }
    // Item 1 is printed as revision text rather than as a number.
    if (item == 1) {
        std::string revision;
        connection_->GetRevisionText(1, revision);
        Line(std::string(info.name) + ": " + revision);
        result_["text"] = revision;
        return kExitOk;
    }
    // Example: a value of 500 prints "name: 500 (0x000001F4)", plus the code text for coded items.
    std::string text = FormatText("%s: %u (0x%08X)", info.name, value, value);
    if (info.code) text += " \"" + CodeText(value) + "\"";
    Line(text);
    result_["value"] = value;
    result_["hex"] = Hex8(value);
    if (info.code) result_["text"] = CodeText(value);
    return kExitOk;
}

int CliSession::Write() {
    ItemInfo info{};
    FindItem(options_.arguments[0], info);
    uint32_t value = 0;
    // Execute has already parsed this value, appending the fixed value where needed, so the result
    // is not checked again.
    ParseItemValue(info.item, options_.arguments[1], value);
    const uint32_t item = info.item;
    connection_->SetParameter(item, value);
    // The write is recorded before the request, so SensorState can describe a write that was
    // interrupted.
    writeRequested_ = true;
    writeItem_ = item;
    writeValue_ = value;
    const int r = Request([item](SensorConnection& c) { c.RequestWrite(item); });
    if (interrupted_) return kExitFailed;
    result_["item"] = item;
    result_["name"] = info.name;
    result_["value"] = value;
    result_["hex"] = Hex8(value);
    // The result fields are filled before r is checked, so a failed write still reports what was
    // attempted.
    if (item == 2) result_["bitrate"] = BaudCodeBitsPerSecond(value);
    if (r != 1) {
        if (item == 3) return FailRequest(Msg(69), requestLogStart_);
        if (item == 2) return FailRequest(Msg(70), requestLogStart_);
        return FailRequest(std::string("Unable to write ") + info.description, requestLogStart_);
    }
    Line(FormatText("%s: %u (0x%08X) written", info.name, value, value));
    if (IsCanOpen(run_.protocol) && (item == 2 || item == 3))
        Line("The new value takes effect when the sensor is next powered up.");
    // The node ID reported is the connection's value after a successful address write.
    if (item == 3 && !IsCanOpen(run_.protocol)) result_["node_id"] = connection_->GetNodeId();
    return kExitOk;
}

int CliSession::Test() {
    std::string name;
    connection_->GetProtocolName(name);
    // The connection is only used for its protocol name before it is dropped.
    connection_.reset();  // never started; the window builds its own
    result_["adapter"] = AdapterKindName(run_.adapterKind);
    result_["protocol"] = name;
    result_["variant"] = ProtocolShortName(run_.protocol);
    result_["bitrate"] = run_.bitsPerSecond;
    result_["node_id"] = run_.node;
    // ShouldStop is handed over, so the test sees Ctrl-C and the deadline like the other commands.
    CliTestRun::Setup setup{options_, run_, profile_, *messages_, out_, [this] { return ShouldStop(); }};
    CliTestRun run(setup, *adapter_);
    std::string error;
    const int code = run.Run(result_, error);
    // Any nonzero result from the test run is a failure with the run's error text.
    if (code != 0) return Fail(error);
    return OutputFailed() ? kExitFailed : kExitOk;
}

int CliSession::Stream() {
    const int protocol = run_.protocol;
    // Y61 needs its data PGN before streaming, taken from --pgn or read from item 21.
    if (protocol == kProtocolY61) {
        if (options_.pgn) {
            connection_->SetPgn(*options_.pgn);
        } else {
            if (!ReadItem(21, "Unable to read PGN")) return kExitFailed;
            connection_->SetPgn(connection_->GetParameter(21));
        }
    }
    if (protocol == kProtocolX51) {
        // The safety sensor sends SRDO 1 once its direction is set.
        connection_->SetParameter(19, 1);
        // Only an interrupt (-1) ends the run here; any other result goes on to the stream start.
        if (Request([](SensorConnection& c) { c.RequestWrite(19); }) < 0) return kExitFailed;
    }
    const int started = Request([](SensorConnection& c) { c.RequestStartStream(); });
    if (started != 1) return interrupted_ ? kExitFailed : FailRequest(Msg(44), requestLogStart_);
    // BeginStream comes after the sensor has accepted the start request.
    adapter_->BeginStream();

    if (!options_.json) out_ << SampleHeader() << std::endl;

    uint64_t count = 0;
    int code = kExitOk;
    // A --timeout deadline also ends this loop without setting interrupted_, so the stream
    // finishes with its own code rather than the timeout exit.
    while (!ShouldStop()) {
        // A sample in progress is finished (at most a second) before stopping.
        const int r = Request([](SensorConnection& c) { c.RequestSample(); }, false);
        if (r != 1) {
            code = Fail(Msg(47));
            break;
        }
        ++count;
        const Sample sample = TakeSample(*connection_, protocol, count);
        if (options_.json)
            out_ << DumpJson(SampleJson(sample)) << std::endl;
        else
            out_ << SampleText(sample) << std::endl;
        // Example: --samples 3 stops right after the third sample is printed, with no pause after
        // it.
        if (options_.samples && count >= options_.samples) break;
        // Output that cannot be written (a full disk, a closed pipe) ends the
        // stream as a failure; the sensor is still told to stop.
        if (OutputFailed()) {
            code = kExitFailed;
            break;
        }
        // The pause between samples, cut short by Ctrl-C.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.intervalMs);
        // The pause sleeps in slices of at most 20 ms, so a stop takes effect quickly. Example: 13
        // ms left sleeps 14 ms, and the loop condition then ends the pause.
        while (!ShouldStop() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::min<int64_t>(20, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          until - std::chrono::steady_clock::now())
                                          .count() + 1)));
    }
    // Ctrl-C ends a stream normally: the sensor is told to stop.
    const int stopped = Request([](SensorConnection& c) { c.RequestStopStream(1); }, false);
    result_["samples"] = count;
    // A failed stop is only reported when nothing failed before it.
    if (stopped != 1 && code == kExitOk) code = Fail(Msg(46));
    return code;
}

namespace {

// The size of a regular file, or false with the errno of the failure.
bool RegularFileSize(const std::string& path, uint64_t& size, int& error) {
    struct stat st {};
    errno = 0;
    // The file is opened rather than stat'd by path, so fstat describes the file actually opened.
    // O_NONBLOCK keeps the open of a FIFO from blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The error is open's errno, EISDIR for a directory, and EINVAL for another kind of file
        // or a failed fstat.
        error = fd < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::string ExitText(int exitStatus) {
    // Statuses above 128 are read as 128 plus a signal number, so 137 prints "ended by signal 9".
    if (exitStatus > 128) return FormatText("ended by signal %d", exitStatus - 128);
    return FormatText("exit code %d", exitStatus);
}

}  // namespace

int CliSession::Flash() {
    const std::string& path = options_.arguments[0];
    uint64_t size = 0;
    int error = 0;
    result_["file"] = path;
    if (!RegularFileSize(path, size, error)) return Fail(FormatText(Msg(111), path.c_str(), error));

    // An S-record file goes through the checksum tool first, as in the
    // firmware dialog; the tool's messages go to standard error.
    FirmwarePreparation preparation(FirmwareToolSettings::Read(profile_), ExecutableFolder());
    preparation.SetToolOutput(STDERR_FILENO);
    preparation.SetStopCheck([this] { return ShouldStop(); });
    // Prepare may return another file to send, such as a file the checksum tool produced.
    const FirmwarePreparationResult prepared = preparation.Prepare(path);
    using Status = FirmwarePreparationResult::Status;
    switch (prepared.status) {
        case Status::kReady: break;
        // interrupted_ makes Run report this as an interrupt or a timeout.
        case Status::kStopped: interrupted_ = true; return kExitFailed;
        case Status::kStartFailed:
            return Fail(FormatText("unable to start the checksum tool: %s (%s)",
                                   prepared.commandText.c_str(), std::strerror(prepared.error)));
        case Status::kTimedOut:
            return Fail(FormatText("the checksum tool did not finish within %lld s and was "
                                   "ended: %s",
                                   static_cast<long long>(
                                       FirmwarePreparation::kDefaultTimeLimit.count() / 1000),
                                   prepared.commandText.c_str()));
        case Status::kToolFailed:
            return Fail(FormatText("the checksum tool failed (%s): %s; %s",
                                   ExitText(prepared.exitStatus).c_str(),
                                   prepared.commandText.c_str(),
                                   FormatText(Msg(111), prepared.outputPath.c_str(),
                                              prepared.error)
                                       .c_str()));
    }
    const std::string& image = prepared.fileToSend;
    // The size is read again only when the file to send differs from the file given.
    if (image != path && !RegularFileSize(image, size, error))
        return Fail(FormatText(Msg(111), image.c_str(), error));
    result_["image"] = image;
    result_["bytes"] = size;
    if (size > frames::kMaxImageSize)
        return Fail(FormatText("the firmware image '%s' is %llu bytes; the boot loader takes at "
                               "most %u bytes",
                               image.c_str(), static_cast<unsigned long long>(size),
                               frames::kMaxImageSize));
    if (size == 0 && !options_.force)
        return Fail(FormatText("the firmware image '%s' is empty; nothing would be written to "
                               "the sensor (give --force to send it all the same)",
                               image.c_str()));

    // CANopen variants target the connection's node; the others default to 7Fh, inside the
    // boot-loader range. --target overrides both.
    uint32_t node = IsCanOpen(run_.protocol) ? connection_->GetNodeId() : 0x7F;
    if (options_.target) node = *options_.target;
    result_["target"] = node;

    const bool tty = ::isatty(STDERR_FILENO) == 1;
    uint32_t shownTenth = 0;
    bool announcedWait = false;
    auto progress = [&] {
        const uint32_t sent = connection_->GetProgress();
        // An empty image shows 100% rather than dividing by zero.
        const uint32_t percent = size ? static_cast<uint32_t>(sent * 100 / size) : 100;
        // A terminal gets one line rewritten with \r. Otherwise a new line is printed each time
        // the percentage enters a higher tenth. Example: with 2000 bytes, 740 sent is 37% and
        // prints once when 30% was the last tenth shown.
        if (tty) {
            err_ << FormatText("\rflash: %u of %llu bytes (%u%%)", sent,
                               static_cast<unsigned long long>(size), percent)
                 << std::flush;
        } else if (percent / 10 > shownTenth) {
            shownTenth = percent / 10;
            err_ << FormatText("flash: %u of %llu bytes (%u%%)\n", sent,
                               static_cast<unsigned long long>(size), percent)
                 << std::flush;
        }
        // announcedWait keeps the message to one, once the last byte is counted as sent.
        if (sent == size && size > 0 && !announcedWait) {
            announcedWait = true;
            err_ << (tty ? "\n" : "") << "flash: image sent, waiting for the sensor to restart"
                 << std::endl;
        }
    };
    // These are set just before the request, so SensorState can tell how far an interrupted flash
    // got.
    flashRequested_ = true;
    flashSize_ = static_cast<uint32_t>(size);
    const int r = Request(
        [&](SensorConnection& c) { c.RequestFirmwareDownload(node, image); }, true, progress);
    // The newline ends the terminal's \r progress line when the wait message did not already end
    // it.
    if (tty && !announcedWait) err_ << std::endl;
    // The bytes sent are recorded even when the download fails or is interrupted.
    result_["sent"] = connection_->GetProgress();
    if (interrupted_) return kExitFailed;
    if (r != 1) return FailRequest(Msg(108), requestLogStart_);
    Line(Msg(107));
    return kExitOk;
}

int RunCli(const std::vector<std::string>& args, const Settings& profile, std::ostream& out,
           std::ostream& err, const std::atomic<int>& interrupts) {
    CliOptions options;
    std::string error;
    // A bad command line is reported before any session exists, with the usage exit code.
    if (!ParseCliOptions(args, options, error)) {
        err << "trelvin-cli: " << error << "\nTry 'trelvin-cli --help' for more information."
            << std::endl;
        return kExitUsage;
    }
    if (options.help || options.version) {
        // Help and version only write to out, and errno is cleared first so a failed write names
        // its own error.
        errno = 0;
        if (options.help)
            out << CliUsage();
        else
            out << "trelvin-cli, " << FormatText(Msg(1), 2, 35) << '\n';
        out.flush();
        if (out) return kExitOk;
        err << "trelvin-cli: unable to write the output: " << std::strerror(errno ? errno : EIO)
            << std::endl;
        return kExitFailed;
    }
    // The session is created only once the options have parsed and no help or version was asked
    // for.
    CliSession session(options, profile, out, err, interrupts);
    return session.Run();
}

}  // namespace trelvin::cli
