#include "cli/CliSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/SettingsProfile.h"
#include "can/AdapterFactory.h"
#include "can/BaudRate.h"
#include "can/LibraryLoader.h"
#include "cli/ParameterItems.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/ConnectionSettings.h"
#include "sensor/ProtocolFrames.h"

namespace trelvin::cli {

// Receives the connection's results on the worker thread and hands them to
// the waiting main thread.
class WaitingTarget final : public NotifyTarget {
public:
    void Post(uint32_t, uintptr_t wParam, intptr_t) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(static_cast<int>(static_cast<intptr_t>(wParam)));
        }
        arrived_.notify_all();
    }
    bool WaitFor(int& result, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [this] { return !results_.empty(); })) return false;
        result = results_.front();
        results_.pop_front();
        return true;
    }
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
        for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
        {
            std::lock_guard<std::mutex> lock(mutex_);
            err_ << "trelvin-cli: " << line << std::endl;
            shown_.push_back(line);
        }
        switch (buttons) {
            case MessageButtons::YesNo:
            case MessageButtons::YesNoCancel: return MessageAnswer::No;
            case MessageButtons::RetryCancel:
            case MessageButtons::OkCancel: return MessageAnswer::Cancel;
            default: return MessageAnswer::Ok;
        }
    }
    std::vector<std::string> Shown() {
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

bool IsCanOpen(int protocol) { return protocol == kProtocolQ51 || protocol == kProtocolX51; }

}  // namespace

CliSession::CliSession(const CliOptions& options, std::ostream& out, std::ostream& err,
                       const std::atomic<int>& interrupts)
    : options_(options),
      out_(out),
      err_(err),
      interrupts_(interrupts),
      messages_(std::make_unique<CliMessages>(err)),
      target_(std::make_shared<WaitingTarget>()) {}

CliSession::~CliSession() {
    if (connection_) connection_->StopWorker();
    connection_.reset();
    if (adapter_) adapter_->Close();
}

void CliSession::Line(const std::string& text) {
    if (!options_.json) out_ << text << '\n';
}

int CliSession::Fail(const std::string& message, int code) {
    err_ << "trelvin-cli: " << message << std::endl;
    if (error_.empty()) error_ = message;
    return code;
}

int CliSession::Finish(int code) {
    std::vector<std::string> log;
    if (options_.log && adapter_) log = adapter_->GetLog().Snapshot();
    if (options_.json) {
        JsonObject object;
        object.Bool("ok", code == kExitOk);
        if (code != kExitOk) object.String("error", error_.empty() ? "interrupted" : error_);
        std::string body = result_.Str();
        body = body.substr(1, body.size() - 2);  // the command's members after "ok"
        std::string text = object.Str();
        if (!body.empty()) text = text.substr(0, text.size() - 1) + "," + body + "}";
        if (options_.log) {
            std::vector<std::string> lines;
            for (const auto& line : log) lines.push_back(JsonString(line));
            text = text.substr(0, text.size() - 1) + ",\"log\":" + JsonArray(lines) + "}";
        }
        out_ << text << '\n';
    } else if (options_.log) {
        out_ << "Communications log:\n";
        for (const auto& line : log) out_ << line << '\n';
    }
    out_.flush();
    return code;
}

int CliSession::Run() {
    int code = Execute();
    if (interrupted_ && code != kExitUsage) {
        if (error_.empty()) error_ = "interrupted";
        code = kExitInterrupted;
    }
    if (connection_) connection_->StopWorker();
    return Finish(code);
}

bool CliSession::OpenAdapter() {
    SettingsProfile profile;
    AdapterOptions adapterOptions;
    adapterOptions.libraryFolder = ExecutableFolder();
    adapterOptions.socketCanInterface =
        options_.interfaceName.empty()
            ? profile.ReadString("CANSetup", "SocketCanInterface", "can0")
            : options_.interfaceName;
    adapter_ = CreateAdapter(options_.adapterKind, adapterOptions);
    adapter_->SetMessageService(messages_.get());
    if (adapter_->Open() != 1) {
        Fail(FormatText("unable to open the %s adapter", AdapterKindName(options_.adapterKind)));
        return false;
    }
    const uint32_t code = BaudCodeFromBitsPerSecond(options_.bitsPerSecond);
    if (adapter_->SetBaudRate(code) != 1) {
        Fail(FormatText("unable to set the bit rate to %s", BaudCodeText(code)));
        return false;
    }
    adapter_->ResetReceive();

    const ConnectionSettings settings = LoadConnectionSettings(
        [&](const std::string& s, const std::string& k, int d) { return profile.ReadInt(s, k, d); },
        [&](const std::string& s, const std::string& k, const std::string& d) {
            return profile.ReadString(s, k, d);
        });
    connection_ = CreateConnection(options_.protocol, *adapter_, SystemClock(), settings);
    connection_->SetMessageService(messages_.get());
    connection_->SetNotifyTarget(target_, kMsgConnectionResult);
    return true;
}

int CliSession::Execute() {
    // Check what can be checked before the bus is touched.
    uint32_t item = 0;
    if (options_.command == Command::kRead || options_.command == Command::kWrite) {
        ItemInfo info{};
        if (!FindItem(options_.arguments[0], info))
            return Fail("unknown item '" + options_.arguments[0] + "'", kExitUsage);
        item = info.item;
        const bool supported = options_.command == Command::kRead
                                   ? CanRead(options_.protocol, item)
                                   : CanWrite(options_.protocol, item);
        if (!supported)
            return Fail(FormatText("the %s variant cannot %s item %u (%s)",
                                   ProtocolShortName(options_.protocol),
                                   options_.command == Command::kRead ? "read" : "write", item,
                                   info.name),
                        kExitUsage);
        uint32_t value = 0;
        if (options_.command == Command::kWrite &&
            !ParseItemValue(item, options_.arguments[1], value))
            return Fail("invalid value '" + options_.arguments[1] + "'", kExitUsage);
    }

    if (!OpenAdapter()) return kExitFailed;
    if (options_.node >= 0) {
        uint32_t lowest = 0, highest = 0;
        connection_->GetAddressRange(lowest, highest);
        const auto node = static_cast<uint32_t>(options_.node);
        if (node < lowest || node > highest)
            return Fail(FormatText(Msg(33), node, lowest, highest), kExitUsage);
        connection_->SetNodeId(node);
    }
    if (connection_->StartWorker() != 1) return Fail("unable to start the connection");

    switch (options_.command) {
        case Command::kIdentify: return Identify();
        case Command::kRead: return Read();
        case Command::kWrite: return Write();
        case Command::kStream: return Stream();
        case Command::kFlash: return Flash();
        case Command::kNone: break;
    }
    return kExitUsage;
}

int CliSession::Request(const std::function<void(SensorConnection&)>& issue, bool interruptible,
                        const std::function<void()>& onTick) {
    target_->Clear();
    issue(*connection_);
    for (;;) {
        int result = 0;
        if (target_->WaitFor(result, std::chrono::milliseconds(100))) return result;
        if (onTick) onTick();
        if (interruptible && Interrupted()) {
            interrupted_ = true;
            connection_->StopWorker();  // ends the bus waits at once
            return -1;
        }
    }
}

bool CliSession::ReadItem(uint32_t item, const std::string& failure) {
    const int r = Request([item](SensorConnection& c) { c.RequestRead(item); });
    if (r == 1) return true;
    if (!interrupted_) Fail(failure);
    return false;
}

int CliSession::Identify() {
    const int protocol = options_.protocol;
    std::string name, baud;
    connection_->GetProtocolName(name);
    adapter_->GetBaudRateText(baud);
    const uint32_t node = connection_->GetNodeId();
    Line(FormatText(Msg(30), name.c_str()));
    Line(FormatText(Msg(31), baud.c_str()));
    Line(FormatText(Msg(34), node));
    result_.String("protocol", name)
        .String("variant", ProtocolShortName(protocol))
        .Number("bitrate", options_.bitsPerSecond)
        .Number("node_id", node);

    // The first item tells whether a sensor answers at this node at all.
    if (!ReadItem(connection_->GetFirstIdentifyItem(), Msg(63))) return kExitFailed;
    auto code = [&](uint32_t item) { return CodeText(connection_->GetParameter(item)); };

    if (IsCanOpen(protocol)) {
        const uint32_t serial = connection_->GetParameter(0);
        if (!ReadItem(7, Msg(94))) return kExitFailed;
        Line(FormatText(Msg(89), code(7).c_str()));
        Line(FormatText(Msg(39), serial));
        result_.String("model", code(7)).String("serial_number", Hex8(serial));
    } else {
        if (protocol == kProtocolY61 && !ReadItem(22, Msg(95))) return kExitFailed;
        if (!ReadItem(9, Msg(96)) || !ReadItem(10, Msg(97)) || !ReadItem(11, Msg(98)) ||
            !ReadItem(7, Msg(94)) || !ReadItem(0, Msg(38)))
            return kExitFailed;
        Line(FormatText(Msg(91), code(9).c_str()));
        Line(FormatText(Msg(92), code(10).c_str()));
        Line(FormatText(Msg(93), code(11).c_str()));
        Line(FormatText(Msg(89), code(7).c_str()));
        Line(FormatText(Msg(39), connection_->GetParameter(0)));
        result_.String("connection", code(9))
            .String("input_voltage", code(10))
            .String("output_type", code(11))
            .String("model", code(7))
            .String("serial_number", Hex8(connection_->GetParameter(0)));
    }

    if (!ReadItem(1, Msg(41))) return kExitFailed;
    std::string revision;
    connection_->GetRevisionText(1, revision);
    Line(FormatText(Msg(40), revision.c_str()));
    result_.String("firmware_revision", revision);

    if (IsCanOpen(protocol)) {
        if (!ReadItem(17, "Unable to read transmission type")) return kExitFailed;
        const uint32_t type = connection_->GetParameter(17);
        Line(FormatText("Transmission Type = %d", static_cast<int>(type)));
        result_.Number("transmission_type", type);
    } else if (protocol == kProtocolY61) {
        if (!ReadItem(21, "Unable to read PGN") || !ReadItem(23, "Unable to read sensor length") ||
            !ReadItem(15, "Unable to read cycle time"))
            return kExitFailed;
        const uint32_t pgn = connection_->GetParameter(21);
        const double minimum = static_cast<int32_t>(connection_->GetParameter(22)) * 0.1;
        const double maximum = static_cast<int32_t>(connection_->GetParameter(23)) * 0.1;
        Line(FormatText("PGN Number = %04X hex", pgn));
        Line(FormatText("Min Position %0.0f mm", minimum));
        Line(FormatText("Max Position %0.0f mm", maximum));
        Line(FormatText("Sensor Stroke Length = %0.0f mm", maximum - minimum));
        Line(FormatText("Cycle Time = %d ms", static_cast<int>(connection_->GetParameter(15))));
        result_.Number("pgn", pgn)
            .Fixed("min_position_mm", minimum)
            .Fixed("max_position_mm", maximum)
            .Fixed("stroke_mm", maximum - minimum)
            .Number("cycle_time_ms", connection_->GetParameter(15));
    }
    return kExitOk;
}

int CliSession::Read() {
    ItemInfo info{};
    FindItem(options_.arguments[0], info);
    const uint32_t item = info.item;
    // The J1939 address read fails when another address answers: tell the
    // two cases apart by what the cell holds afterwards.
    constexpr uint32_t kUnset = 0xFFFFFFFF;
    connection_->SetParameter(item, kUnset);
    const int r = Request([item](SensorConnection& c) { c.RequestRead(item); });
    if (interrupted_) return kExitFailed;
    const uint32_t value = connection_->GetParameter(item);
    result_.Number("item", item).String("name", info.name);
    if (r != 1) {
        if (item == 3 && !IsCanOpen(options_.protocol) && value != kUnset) {
            result_.Number("value", value);
            return Fail(FormatText("the sensor's address is %02Xh, not %02Xh", value,
                                   connection_->GetNodeId()));
        }
        return Fail(std::string("Unable to read ") + info.description);
    }
    if (item == 1) {
        std::string revision;
        connection_->GetRevisionText(1, revision);
        Line(std::string(info.name) + ": " + revision);
        result_.String("text", revision);
        return kExitOk;
    }
    std::string text = FormatText("%s: %u (0x%08X)", info.name, value, value);
    if (info.code) text += " \"" + CodeText(value) + "\"";
    Line(text);
    result_.Number("value", value).String("hex", Hex8(value));
    if (info.code) result_.String("text", CodeText(value));
    return kExitOk;
}

int CliSession::Write() {
    ItemInfo info{};
    FindItem(options_.arguments[0], info);
    uint32_t value = 0;
    ParseItemValue(info.item, options_.arguments[1], value);
    const uint32_t item = info.item;
    connection_->SetParameter(item, value);
    const int r = Request([item](SensorConnection& c) { c.RequestWrite(item); });
    if (interrupted_) return kExitFailed;
    result_.Number("item", item).String("name", info.name).Number("value", value);
    if (r != 1) {
        if (item == 3) return Fail(Msg(69));
        if (item == 2) return Fail(Msg(70));
        return Fail(std::string("Unable to write ") + info.description);
    }
    Line(FormatText("%s: %u (0x%08X) written", info.name, value, value));
    if (IsCanOpen(options_.protocol) && (item == 2 || item == 3))
        Line("The new value takes effect when the sensor is next powered up.");
    if (item == 3 && !IsCanOpen(options_.protocol))
        result_.Number("node_id", connection_->GetNodeId());
    return kExitOk;
}

int CliSession::Stream() {
    const int protocol = options_.protocol;
    if (protocol == kProtocolY61) {
        if (options_.pgn >= 0) {
            connection_->SetPgn(static_cast<uint32_t>(options_.pgn));
        } else {
            if (!ReadItem(21, "Unable to read PGN")) return kExitFailed;
            connection_->SetPgn(connection_->GetParameter(21));
        }
    }
    if (protocol == kProtocolX51) {
        // The safety sensor sends SRDO 1 once its direction is set.
        connection_->SetParameter(19, 1);
        if (Request([](SensorConnection& c) { c.RequestWrite(19); }) < 0) return kExitFailed;
    }
    const int started = Request([](SensorConnection& c) { c.RequestStartStream(); });
    if (started != 1) return interrupted_ ? kExitFailed : Fail(Msg(44));
    adapter_->BeginStream();

    const bool hasVelocity = connection_->GetScale(1) > 0.0;
    const int statusBytes = protocol == kProtocolY61 ? 3 : (IsCanOpen(protocol) ? 0 : 1);
    if (!options_.json)
        out_ << "sample  position(mm)  velocity(mm/s)  status" << std::endl;

    uint64_t count = 0;
    int code = kExitOk;
    while (!Interrupted()) {
        // A sample in progress is finished (at most a second) before stopping.
        const int r = Request([](SensorConnection& c) { c.RequestSample(); }, false);
        if (r != 1) {
            code = Fail(Msg(47));
            break;
        }
        ++count;
        const double position = connection_->GetLiveValue(0);
        const double velocity = connection_->GetLiveValue(1);
        std::vector<std::string> status;
        std::string statusText;
        for (int i = 0; i < statusBytes; ++i) {
            const auto byte = static_cast<uint32_t>(connection_->GetLiveValue(2 + i)) & 0xFF;
            status.push_back(std::to_string(byte));
            statusText += (i ? " " : "") + FormatText("%02X", byte);
        }
        if (options_.json) {
            JsonObject sample;
            sample.Number("sample", count).Fixed("position_mm", position);
            if (hasVelocity)
                sample.Fixed("velocity_mm_s", velocity);
            else
                sample.Null("velocity_mm_s");
            sample.Raw("status", JsonArray(status));
            out_ << sample.Str() << std::endl;
        } else {
            out_ << FormatText("%6llu  %12.3f  %14s  %s", static_cast<unsigned long long>(count),
                               position,
                               hasVelocity ? FormatText("%.3f", velocity).c_str() : "-",
                               statusText.empty() ? "-" : statusText.c_str())
                 << std::endl;
        }
        if (options_.samples && count >= options_.samples) break;
        if (!out_) break;  // the reader went away (a closed pipe): stop as for Ctrl-C
        // The pause between samples, cut short by Ctrl-C.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.intervalMs);
        while (!Interrupted() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::min<int64_t>(20, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          until - std::chrono::steady_clock::now())
                                          .count() + 1)));
    }
    // Ctrl-C ends a stream normally: the sensor is told to stop.
    const int stopped = Request([](SensorConnection& c) { c.RequestStopStream(1); }, false);
    result_.Number("samples", count);
    if (stopped != 1 && code == kExitOk) code = Fail(Msg(46));
    return code;
}

int CliSession::Flash() {
    const std::string& path = options_.arguments[0];
    struct stat st {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return Fail(FormatText(Msg(111), path.c_str(), errno ? errno : EISDIR));
    }
    ::close(fd);
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > frames::kMaxImageSize)
        return Fail(FormatText("the firmware image '%s' is %llu bytes; the boot loader takes at "
                               "most %u bytes",
                               path.c_str(), static_cast<unsigned long long>(size),
                               frames::kMaxImageSize));

    uint32_t node = IsCanOpen(options_.protocol) ? connection_->GetNodeId() : 0x7F;
    if (options_.target >= 0) node = static_cast<uint32_t>(options_.target);
    result_.String("file", path).Number("bytes", size).Number("target", node);

    const bool tty = ::isatty(STDERR_FILENO) == 1;
    uint32_t shownTenth = 0;
    bool announcedWait = false;
    auto progress = [&] {
        const uint32_t sent = connection_->GetProgress();
        const uint32_t percent = size ? static_cast<uint32_t>(sent * 100 / size) : 100;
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
        if (sent == size && size > 0 && !announcedWait) {
            announcedWait = true;
            err_ << (tty ? "\n" : "") << "flash: image sent, waiting for the sensor to restart"
                 << std::endl;
        }
    };
    const int r = Request(
        [&](SensorConnection& c) { c.RequestFirmwareDownload(node, path); }, true, progress);
    if (tty && !announcedWait) err_ << std::endl;
    result_.Number("sent", connection_->GetProgress());
    if (interrupted_) return kExitFailed;
    if (r != 1) return Fail(Msg(108));
    Line(Msg(107));
    return kExitOk;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::atomic<int>& interrupts) {
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(args, options, error)) {
        err << "trelvin-cli: " << error << "\nTry 'trelvin-cli --help' for more information."
            << std::endl;
        return kExitUsage;
    }
    if (options.help) {
        out << CliUsage();
        return kExitOk;
    }
    if (options.version) {
        out << "trelvin-cli, " << FormatText(Msg(1), 2, 35) << std::endl;
        return kExitOk;
    }
    CliSession session(options, out, err, interrupts);
    return session.Run();
}

}  // namespace trelvin::cli
