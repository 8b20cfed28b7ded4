/*
 * Drives the main test window: it restores the stored protocol, baud rate, node id and update
 * period, builds the sensor connection for the chosen protocol on the CAN adapter, and routes
 * controls, timers and connection messages to built-in handlers or to replaceable hooks. Every
 * event goes through Deliver, which runs one handler at a time by counting handlerDepth_ and
 * queues timers and messages that arrive meanwhile. Commands that arrive during a handler are
 * dropped instead. Open must run first; it fills the controls and arms the startup-check timer.
 * The destructor stops the connection and saves the four restored settings.
 */
#include "ui/MainTestWindow.h"

#include <sys/stat.h>

#include <utility>

#include "can/BaudRate.h"
#include "can/LibraryLoader.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/ConnectionSettings.h"
#include "ui/ControlIds.h"

namespace trelvin::ui {

namespace {

// Shown in the caption through message 1.
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 35;

// Captions replaced from the string table when the window opens.
struct CaptionEntry {
    int control;
    int message;
};
// Open writes each control's caption from the string table.
constexpr CaptionEntry kCaptions[] = {
    {ctl::kInterfaceGroup, 2},   {ctl::kProtocolLabel, 3},   {ctl::kBaudLabel, 9},
    {ctl::kNodeIdLabel, 10},     {ctl::kNodeIdUnit, 11},     {ctl::kStart, 23},
    {ctl::kStop, 25},            {ctl::kSearchSensor, 24},   {ctl::kPositionLabel, 49},
    {ctl::kVelocityLabel, 50},   {ctl::kGraphChannelGroup, 51}, {ctl::kStatusBitGroup, 67},
    {ctl::kModifyParameters, 55}, {ctl::kSetupGraph, 72},    {ctl::kResetGraph, 73},
    {ctl::kPrint, 84},           {ctl::kHelp, 99},           {ctl::kGraphPosition, 52},
    {ctl::kGraphVelocity, 53},
};

// The protocol list: the variants' names from the string table, then the
// detection entry.
constexpr int kProtocolNameIds[kProtocolCount] = {12, 88, 81, 113, 114};

// The interface radios and the adapter kind each stands for.
struct InterfaceRadio {
    int control;
    int kind;
    const char* caption;
};
// The order here is also the order in which the first checked radio is found in
// OnInterfaceClicked.
constexpr InterfaceRadio kInterfaceRadios[] = {
    {ctl::kSystecRadio, kAdapterSystec, "Systec"},
    {ctl::kPeakRadio, kAdapterPeak, "Peak"},
    {ctl::kNiCanRadio, kAdapterNiCan, kNiCanRadioCaption},
    {ctl::kSocketCanRadio, kAdapterSocketCan, "SocketCAN"},
};

// The stored protocol index: 5 (run detection) reads as 0, and so does any
// value that is no list entry.
int ReadStoredProtocol(const Settings& settings) {
    const int index = setting::kProtocol.Read(settings);
    // A negative index or any index from the detection entry upward reads as 0.
    if (index < 0 || index >= kProtocolDetectEntry) return 0;
    return index;
}

// The stored baud code; a value that is no single known rate (a hand-edited
// profile) reads as the default rather than leave the adapter unset.
int ReadStoredBaudCode(const Settings& settings) {
    const int code = setting::kBaudRate.Read(settings);
    // Only a positive code that BaudCodeText names is kept.
    return code > 0 && BaudCodeText(static_cast<uint32_t>(code)) != nullptr ? code
                                                                             : setting::kBaudRate.defaultValue;
}

// The stored display period; a period below 1 ms would make timer 1 fire
// without pause, so it reads as the default.
int ReadStoredUpdatePeriod(const Settings& settings) {
    const int period = setting::kUpdateTimerPeriod.Read(settings);
    // Any period of 1 ms or more is kept.
    return period >= 1 ? period : setting::kUpdateTimerPeriod.defaultValue;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // A missing path or a directory both give false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the handler depth for the length of one handler.
class DepthGuard {
public:
    // Because the depth is restored in the destructor, it is also restored when the handler
    // throws.
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace

MainTestWindow::MainTestWindow(WindowView& view, UiServices& services, Graph& graph,
                               CanAdapter* adapter, int layout)
    : view_(view),
      services_(services),
      graph_(graph),
      adapter_(adapter),
      displayOnly_(layout == kMainLayoutDisplayOnly) {
    protocolIndex_ = ReadStoredProtocol(services_.settings);
    baudCode_ = ReadStoredBaudCode(services_.settings);
    nodeId_ = setting::kNodeId.Read(services_.settings);
    updatePeriod_ = ReadStoredUpdatePeriod(services_.settings);

    Settings* settings = &services_.settings;
    MessageService* messages = &services_.messages;
    // The maker captures the settings and message service rather than the window. It reads the
    // connection settings again at each build, so a profile changed since the last build reaches
    // the new connection.
    makeConnection_ = [settings, messages](int protocolIndex, CanAdapter& adapter) {
        const ConnectionSettings connectionSettings = LoadConnectionSettings(
            [settings](const std::string& s, const std::string& k, int d) { return settings->ReadInt(s, k, d); },
            [settings](const std::string& s, const std::string& k, const std::string& d) {
                return settings->ReadString(s, k, d);
            });
        std::unique_ptr<SensorConnection> connection =
            CreateConnection(protocolIndex, adapter, SystemClock(), connectionSettings);
        if (connection) connection->SetMessageService(messages);
        return connection;
    };
    // Base folder for the operator manual that OnHelp opens.
    programFolder_ = ExecutableFolder();
}

MainTestWindow::~MainTestWindow() {
    // The worker is stopped before the connection is destroyed.
    if (connection_) {
        connection_->StopWorker();
        connection_.reset();
    }
    messages_.clear();
    Settings& settings = services_.settings;
    // Each write is called before `&& saved` is tested, so all four settings are attempted even
    // after one fails.
    bool saved = setting::kProtocol.Write(settings, protocolIndex_);
    saved = setting::kBaudRate.Write(settings, baudCode_) && saved;
    saved = setting::kNodeId.Write(settings, nodeId_) && saved;
    saved = setting::kUpdateTimerPeriod.Write(settings, updatePeriod_) && saved;
    if (!saved) {
        // The profile is left as it was (read-only, or its folder unwritable):
        // the operator hears of it rather than finding old settings next time.
        std::string text = "The window's settings could not be saved.";
        const std::string reason = settings.LastError();
        // The reason goes on its own line in the box.
        if (!reason.empty()) text += "\r" + reason;
        services_.messages.Show(text, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
    }
}

void MainTestWindow::SetConnectionMaker(ConnectionMaker maker) { makeConnection_ = std::move(maker); }

void MainTestWindow::SetNotifyTarget(std::weak_ptr<NotifyTarget> target) {
    notifyTarget_ = std::move(target);
    // The current connection gets the target at once; later ones get it in RebuildConnection.
    if (connection_) connection_->SetNotifyTarget(notifyTarget_, kMsgConnectionResult);
}

int MainTestWindow::InterfaceKindOfRadio(int radioId) {
    for (const InterfaceRadio& radio : kInterfaceRadios)
        if (radio.control == radioId) return radio.kind;
    // -1 means the id belongs to no interface radio.
    return -1;
}

std::string MainTestWindow::ManualMissingText(const std::string& path) {
    return "The operator manual '" + path + "' was not found.";
}

std::string MainTestWindow::ManualViewerFailedText(const std::string& path, const std::string& why) {
    return "The operator manual '" + path + "' could not be opened: " + why;
}

// ---- Dispatch -------------------------------------------------------------

void MainTestWindow::RunHandler(const std::function<void()>& handler) {
    // Called from inside another handler (detection applying a baud rate,
    // a hook rebuilding the connection): part of that handler, run now.
    if (handlerDepth_ > 0) {
        // Running the nested handler now keeps the caller's sequence intact; queueing it would
        // reorder it after the caller's later steps.
        handler();
        return;
    }
    Deliver(handler);
}

bool MainTestWindow::HasHandler(int controlId) {
    // This list has to match the two switches in OnCommand; an id missing here is reported as
    // unhandled.
    switch (controlId) {
        case ctl::kProtocolList: case ctl::kBaudList: case ctl::kSystecRadio: case ctl::kPeakRadio:
        case ctl::kNiCanRadio: case ctl::kSocketCanRadio: case ctl::kTabs: case ctl::kGraphPosition:
        case ctl::kGraphVelocity: case ctl::kResetGraph: case ctl::kHelp: case ctl::kStart:
        case ctl::kStop: case ctl::kSearchSensor: case ctl::kDetectProtocol:
        case ctl::kModifyParameters: case ctl::kSetupGraph: case ctl::kPrint: case ctl::kPrintPdf:
            return true;
        default:
            return false;
    }
}

void MainTestWindow::Deliver(const std::function<void()>& event) {
    if (handlerDepth_ > 0) {
        // An event arriving during a handler, for example a timer firing while a hook shows a
        // modal box, is queued and run after that handler returns.
        deferred_.push_back(event);
        return;
    }
    {
        DepthGuard guard(handlerDepth_);
        event();
    }
    // The queue is drained in arrival order, each event at depth 1, so events queued by a queued
    // event run after it as well.
    while (handlerDepth_ == 0 && !deferred_.empty()) {
        std::function<void()> next = std::move(deferred_.front());
        deferred_.pop_front();
        DepthGuard guard(handlerDepth_);
        next();
    }
}

void MainTestWindow::RunHook(const std::function<void(MainTestWindow&)>& hook) {
    if (hook) hook(*this);
}

void MainTestWindow::ShowBox(const std::string& text) {
    services_.messages.Show(text, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
}

bool MainTestWindow::OnCommand(int controlId) {
    if (!HasHandler(controlId)) return false;
    // The window takes no input while a handler runs (a fixed UI-thread wait).
    if (handlerDepth_ > 0) return true;
    switch (controlId) {
        case ctl::kProtocolList: OnProtocolChanged(); return true;
        case ctl::kBaudList: OnBaudChanged(); return true;
        case ctl::kSystecRadio:
        case ctl::kPeakRadio:
        case ctl::kNiCanRadio:
        case ctl::kSocketCanRadio: OnInterfaceClicked(controlId); return true;
        case ctl::kTabs: OnTabChanged(); return true;
        case ctl::kGraphPosition:
        case ctl::kGraphVelocity: OnGraphChannelClicked(); return true;
        case ctl::kResetGraph: OnResetGraph(); return true;
        case ctl::kHelp: OnHelp(); return true;
        default: break;
    }
    // The pointer refers to a member of hooks_, so it remains valid for as long as the window
    // exists; an empty hook does nothing.
    const std::function<void(MainTestWindow&)>* hook = nullptr;
    switch (controlId) {
        case ctl::kStart: hook = &hooks_.start; break;
        case ctl::kStop: hook = &hooks_.stop; break;
        case ctl::kSearchSensor: hook = &hooks_.searchSensor; break;
        case ctl::kDetectProtocol: hook = &hooks_.detectProtocol; break;
        case ctl::kModifyParameters: hook = &hooks_.modifyParameters; break;
        case ctl::kSetupGraph: hook = &hooks_.setupGraph; break;
        case ctl::kPrint: hook = &hooks_.print; break;
        case ctl::kPrintPdf: hook = &hooks_.printPdf; break;
        default: return false;
    }
    RunHandler([this, hook] { RunHook(*hook); });
    return true;
}

void MainTestWindow::OnTimer(int timerId) {
    Deliver([this, timerId] {
        // The startup check is handled inside the window; the other timers go to their hooks, when
        // set.
        if (timerId == kTimerStartupCheck) {
            StartupCheckTick();
            return;
        }
        if (timerId == kTimerUpdate && hooks_.updateTimer) hooks_.updateTimer(*this);
        if (timerId == kTimerSearch && hooks_.searchTimer) hooks_.searchTimer(*this);
    });
}

void MainTestWindow::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    // Only the connection-result message is handled; wParam is handed to the hook unchanged.
    if (message != kMsgConnectionResult) return;
    Deliver([this, wParam] {
        if (hooks_.connectionResult) hooks_.connectionResult(*this, wParam);
    });
}

void MainTestWindow::StartupCheckTick() {
    // The timer is stopped first, so the check runs once per ArmStartupCheck.
    services_.timers.StopTimer(kTimerStartupCheck);
    if (!adapter_) {
        ShowBox(kNoHardwareText);
        return;
    }
    RunHook(hooks_.startupCheck);
}

// ---- Opening ----------------------------------------------------------------

void MainTestWindow::Open() {
    // Opening runs as a single handler, so events arriving meanwhile wait until the window is
    // complete.
    RunHandler([this] {
        view_.SetCaption(FormatText(Msg(1), kVersionMajor, kVersionMinor));

        std::string description;
        if (adapter_) adapter_->GetDescription(description);
        view_.SetText(ctl::kAdapterDescription, description);

        for (const CaptionEntry& entry : kCaptions) view_.SetText(entry.control, Msg(entry.message));

        view_.AddTab(ctl::kTabs, Msg(26));
        view_.AddTab(ctl::kTabs, Msg(27));

        view_.ClearList(ctl::kProtocolList);
        for (int i = 0; i < kProtocolCount; ++i) view_.AddListEntry(ctl::kProtocolList, Msg(kProtocolNameIds[i]), i);
        view_.AddListEntry(ctl::kProtocolList, kDetectEntryText, kProtocolDetectEntry);
        view_.SetSelection(ctl::kProtocolList, protocolIndex_);

        // With an adapter, the protocol change builds the connection, fills the baud list and sets
        // the node id.
        if (adapter_)
            ProtocolChange();
        else
            ShowAdapterError();

        view_.SetBackColor(ctl::kPositionDisplay, kBlack);
        view_.SetTextColor(ctl::kPositionDisplay, kGreen);
        view_.SetBackColor(ctl::kVelocityDisplay, kBlack);
        view_.SetTextColor(ctl::kVelocityDisplay, kYellow);

        // The chart is created before GraphChannelChange so the title and scaling set there reach
        // the view.
        graph_.CreateChart(view_.GetControlRect(ctl::kGraphPlaceholder));

        // A variant without velocity has disabled the Velocity radio; the
        // stored channel then gives way to Position.
        const bool velocity = setting::kGraphChannel.Read(services_.settings) != 0 &&
                              view_.IsEnabled(ctl::kGraphVelocity);
        view_.SetChecked(ctl::kGraphVelocity, velocity);
        view_.SetChecked(ctl::kGraphPosition, !velocity);
        GraphChannelChange();

        SetInterfaceRadios();
        ShowNodeId();
        SelectBaudEntry(static_cast<uint32_t>(baudCode_));
        ShowStatusBits();
        ArmStartupCheck();
        // Read only here; the value is kept for the hooks.
        baudWait_ = setting::kBaudRateWaitTime.Read(services_.settings);
    });
}

std::string MainTestWindow::AdapterErrorText() const {
    // Adapter kinds other than these two give an empty status text.
    switch (setting::kInterface.Read(services_.settings)) {
        case kAdapterNiCan: return kNiCanNotFoundText;
        case kAdapterPeak: return Msg(106);
        default: return "";
    }
}

void MainTestWindow::ShowAdapterError() {
    view_.SetBackColor(ctl::kAdapterStatus, kSilver);
    view_.SetTextColor(ctl::kAdapterStatus, kRed);
    view_.SetText(ctl::kAdapterStatus, AdapterErrorText());
    view_.SetVisible(ctl::kAdapterStatus, true);
}

void MainTestWindow::SetInterfaceRadios() {
    // The standard layout offers every adapter kind this build supports; the
    // display-only layout keeps the group hidden.
    for (const InterfaceRadio& radio : kInterfaceRadios) {
        view_.SetText(radio.control, radio.caption);
        view_.SetVisible(radio.control, !displayOnly_);
    }
    // Without an adapter the stored interface kind decides which radio is checked.
    const int kind = adapter_ ? adapter_->GetKind()
                              : setting::kInterface.ReadWithDefault(services_.settings, 0);
    CheckInterfaceRadio(kind);
}

void MainTestWindow::CheckInterfaceRadio(int kind) {
    // A kind that matches no radio checks Systec when it is 0 and Peak otherwise; an exact match
    // overrides this.
    int checked = kind != 0 ? ctl::kPeakRadio : ctl::kSystecRadio;
    for (const InterfaceRadio& radio : kInterfaceRadios)
        if (radio.kind == kind) checked = radio.control;
    for (const InterfaceRadio& radio : kInterfaceRadios) view_.SetChecked(radio.control, radio.control == checked);
}

// Two upper-case hex digits: node id 5 shows "05" and 127 shows "7F".
void MainTestWindow::ShowNodeId() { view_.SetText(ctl::kNodeIdEdit, FormatText("%02X", static_cast<unsigned>(nodeId_))); }

// Baud entries carry their baud code as item data; the result is the entry index, or -1 when no
// entry has that code.
int MainTestWindow::SelectBaudEntry(uint32_t baudCode) {
    const int count = view_.ListCount(ctl::kBaudList);
    for (int i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(view_.ListItemData(ctl::kBaudList, i)) == baudCode) {
            view_.SetSelection(ctl::kBaudList, i);
            return i;
        }
    }
    return -1;
}

void MainTestWindow::ShowStatusBits() {
    // Shown only from kProtocolY63 to kProtocolY61 and never in the display-only layout.
    const bool show = !displayOnly_ && protocolIndex_ >= kProtocolY63 && protocolIndex_ <= kProtocolY61;
    view_.SetVisible(ctl::kStatusBitGroup, show);
    for (int id : ctl::kStatusBits) view_.SetVisible(id, show);
}

void MainTestWindow::ArmStartupCheck() {
    // Sets the test phase and step and starts the startup-check timer that StartupCheckTick stops.
    test_.phase = 3;
    test_.step = 13;
    services_.timers.StartTimer(kTimerStartupCheck, kStartupCheckDelayMs);
}

// ---- Protocol and connection ------------------------------------------------

void MainTestWindow::OnProtocolChanged() {
    RunHandler([this] { ProtocolChange(); });
}

void MainTestWindow::ProtocolChange() {
    const int selection = view_.GetSelection(ctl::kProtocolList);
    // With no selection the first variant is used.
    protocolIndex_ = selection < 0 ? 0 : selection;

    if (protocolIndex_ == kProtocolDetectEntry) {
        protocolIndex_ = 0;
        if (!adapter_) {
            // Nothing to detect with: the list goes back to the first variant.
            view_.SetSelection(ctl::kProtocolList, 0);
        } else {
            // Detection runs with a connection of the first variant; if the hook is missing or
            // reports no protocol, the change ends here with that connection kept.
            RebuildConnection();
            protocolIndex_ = hooks_.determineProtocol ? hooks_.determineProtocol(*this) : kProtocolUndetermined;
            if (protocolIndex_ == kProtocolUndetermined) return;
        }
    }

    RebuildConnection();

    if (connection_) {
        // The baud list is filled only while nothing is selected in it, so a later protocol change
        // keeps the list built for the first connection.
        if (view_.GetSelection(ctl::kBaudList) < 0) FillBaudList();
        // Applies the stored baud rate to the adapter; because this runs inside a handler,
        // RunHandler runs it at once.
        if (SelectBaudEntry(static_cast<uint32_t>(baudCode_)) >= 0) OnBaudChanged();
        ApplyNodeIdToConnection();
    }
    ShowStatusBits();
    if (connection_) {
        ApplyStatusLabels();
        if (protocolIndex_ == kProtocolX51) {
            // Parameter 19 is set to 1 and a write of it is requested for this variant.
            connection_->SetParameter(19, 1);
            connection_->RequestWrite(19);
        }
    }
    ArmStartupCheck();
    // Every protocol change starts a new test sequence from the armed startup check.
    test_.syncCountdown = 0;
}

void MainTestWindow::FillBaudList() {
    view_.ClearList(ctl::kBaudList);
    const uint32_t mask = connection_->GetSupportedBauds();
    // Baud codes are single bits from kBaud1M up to kBaud10k; each bit set in the connection's
    // mask adds one entry, labelled by BaudCodeText.
    for (uint32_t code = kBaud1M; code <= kBaud10k; code <<= 1) {
        if ((mask & code) == 0) continue;
        view_.AddListEntry(ctl::kBaudList, BaudCodeText(code), static_cast<int>(code));
    }
}

void MainTestWindow::ApplyNodeIdToConnection() {
    // A node id below 1 takes the connection's own id.
    if (nodeId_ < 1)
        nodeId_ = static_cast<int>(connection_->GetNodeId());
    uint32_t lowest = 0;
    uint32_t highest = 0x7FFFFFFF;
    // If the connection does not narrow the range, the clamp runs over 0 to 0x7FFFFFFF.
    connection_->GetAddressRange(lowest, highest);
    // Example: with a range of 1 to 127, a stored 200 becomes 127 and the field shows "7F".
    if (nodeId_ < static_cast<int>(lowest)) nodeId_ = static_cast<int>(lowest);
    if (static_cast<uint32_t>(nodeId_) > highest) nodeId_ = static_cast<int>(highest);
    // The connection gets the value the field shows.
    connection_->SetNodeId(static_cast<uint32_t>(nodeId_));
    ShowNodeId();
}

void MainTestWindow::ApplyStatusLabels() {
    const auto& labels = connection_->GetStatusLabels();
    // Each field shows its label and starts yellow until the first update colours it.
    for (int i = 0; i < SensorConnection::kStatusLabelCount; ++i) {
        view_.SetText(ctl::kStatusBits[i], labels[i]);
        view_.SetBackColor(ctl::kStatusBits[i], kYellow);
    }
}

void MainTestWindow::RebuildConnection() {
    // Without an adapter nothing is built and connection_ stays empty.
    if (!adapter_) return;
    if (connection_) {
        connection_->StopWorker();
        connection_.reset();
    }
    // The old connection is gone before the new one is made; an index outside the variant list
    // leaves connection_ empty.
    if (protocolIndex_ >= 0 && protocolIndex_ < kProtocolCount && makeConnection_)
        connection_ = makeConnection_(protocolIndex_, *adapter_);
    if (!connection_) return;

    if (connection_->StartWorker() != 1) {
        // The connection has said why; the program ends.
        view_.PostClose();
    } else {
        connection_->SetNotifyTarget(notifyTarget_, kMsgConnectionResult);
    }

    // A velocity scale of 0 means the variant has no velocity, so the radio is forced to Position
    // and disabled.
    if (connection_->GetScale(1) == 0.0) {
        view_.SetChecked(ctl::kGraphPosition, true);
        view_.SetChecked(ctl::kGraphVelocity, false);
        view_.SetEnabled(ctl::kGraphVelocity, false);
        // The chart follows the radio rather than plot a velocity the
        // variant does not have.
        if (graphChannel_ != 0) GraphChannelChange();
    } else {
        view_.SetEnabled(ctl::kGraphVelocity, true);
    }
}

// ---- Baud rate and interface --------------------------------------------------

void MainTestWindow::OnBaudChanged() {
    RunHandler([this] {
        if (!adapter_) return;
        const int selection = view_.GetSelection(ctl::kBaudList);
        if (selection < 0) return;
        // The item data is the baud code, which becomes the code saved at close.
        baudCode_ = view_.ListItemData(ctl::kBaudList, selection);
        // A return of 1 means the adapter took the rate, and the status line is hidden.
        if (adapter_->SetBaudRate(static_cast<uint32_t>(baudCode_)) == 1)
            view_.SetVisible(ctl::kAdapterStatus, false);
        else
            ShowAdapterError();
    });
}

void MainTestWindow::OnInterfaceClicked(int radioId) {
    RunHandler([this, radioId] {
        int kind = -1;
        for (const InterfaceRadio& radio : kInterfaceRadios) {
            if (view_.IsChecked(radio.control)) {
                kind = radio.kind;
                break;
            }
        }
        // Falls back to the clicked radio when no radio reads as checked.
        if (kind < 0) kind = InterfaceKindOfRadio(radioId);
        if (kind < 0) return;
        // The new kind is only saved; the running adapter is not changed.
        if (!setting::kInterface.Write(services_.settings, kind)) {
            // Closing now would promise a change that the next start would not make.
            services_.messages.Show(kInterfaceNotSavedText, kBoxCaption, MessageIcon::Error, MessageButtons::Ok);
            // The radios go back to the kind in use.
            CheckInterfaceRadio(adapter_ ? adapter_->GetKind()
                                         : setting::kInterface.ReadWithDefault(services_.settings, 0));
            return;
        }
        services_.messages.Show(Msg(105), kBoxCaption, MessageIcon::Information, MessageButtons::Ok);
        // The window closes after the notice, so the saved kind is used at the next start.
        view_.PostClose();
    });
}

// ---- Tabs and messages ----------------------------------------------------------

void MainTestWindow::AddMessage(const std::string& text) {
    messages_.push_back(text);
    // Selecting the new entry keeps the latest line in view.
    const int index = view_.AddListEntry(ctl::kLineList, text);
    view_.SetSelection(ctl::kLineList, index);
    // shownLines_ counts the entries in the list on screen.
    ++shownLines_;
}

void MainTestWindow::ClearMessages() {
    messages_.clear();
    view_.ClearList(ctl::kLineList);
    shownLines_ = 0;
}

void MainTestWindow::OnTabChanged() {
    RunHandler([this] {
        const int tab = view_.GetCurrentTab(ctl::kTabs);
        // Reselecting the current tab changes nothing.
        if (tab == currentTab_) return;
        currentTab_ = tab;
        view_.ClearList(ctl::kLineList);
        shownLines_ = 0;
        if (tab == 0) {
            // The lines are moved out first because AddMessage appends to messages_; the explicit
            // clear leaves the vector empty rather than in an unspecified moved-from state.
            std::vector<std::string> lines = std::move(messages_);
            messages_.clear();
            for (const std::string& line : lines) AddMessage(line);
            view_.SetVisible(ctl::kLineList, true);
        } else if (tab == 1) {
            view_.SetVisible(ctl::kLineList, true);
            if (adapter_) {
                const CommLog& log = adapter_->GetLog();
                // The second tab shows the adapter's communication log; without an adapter the
                // list stays empty.
                view_.ShowLogLines(ctl::kLineList, log, log.Size());
            }
            shownLines_ = view_.ListCount(ctl::kLineList);
            // The last line is selected so the list shows the end of the log.
            if (shownLines_ > 0) view_.SetSelection(ctl::kLineList, shownLines_ - 1);
        }
    });
}

// ---- Graph ------------------------------------------------------------------------

void MainTestWindow::OnGraphChannelClicked() {
    RunHandler([this] { GraphChannelChange(); });
}

void MainTestWindow::GraphChannelChange() {
    // Channel 0 is position and channel 1 is velocity.
    graphChannel_ = view_.IsChecked(ctl::kGraphPosition) ? 0 : 1;
    const std::string title = Msg(graphChannel_ == 0 ? 49 : 50);
    // Written before SetScale because LiveGraph reads the channel back from this setting and loads
    // that channel's buffer size and scaling.
    setting::kGraphChannel.Write(services_.settings, graphChannel_);
    graph_.SetYTitle(title);
    // The samples of the previous channel are discarded before the new channel's scaling is
    // applied.
    graph_.Reset();
    graph_.SetScale(Graph::kScaleFromSettings);
}

void MainTestWindow::OnResetGraph() {
    // Only the samples are cleared; the buffer size and scaling stay.
    RunHandler([this] { graph_.Reset(); });
}

// ---- Help and close -----------------------------------------------------------------

void MainTestWindow::OnHelp() {
    RunHandler([this] {
        // Without a program folder no manual path can be built.
        if (programFolder_.empty()) {
            ShowBox(kNoWorkingFolderText);
            return;
        }
        const std::string path = programFolder_ + "/" + kManualFileName;
        if (!IsRegularFile(path)) {
            ShowBox(ManualMissingText(path));
            return;
        }
        // An empty result means the viewer opened; any other text is the reason it did not.
        const std::string why = services_.shell.OpenDocument(path);
        if (!why.empty()) ShowBox(ManualViewerFailedText(path, why));
    });
}

void MainTestWindow::OnClose() {
    // The current list selections are captured so the destructor saves them; a list without a
    // selection keeps the previous value.
    const int protocol = view_.GetSelection(ctl::kProtocolList);
    if (protocol >= 0) protocolIndex_ = protocol;
    const int baud = view_.GetSelection(ctl::kBaudList);
    if (baud >= 0) baudCode_ = view_.ListItemData(ctl::kBaudList, baud);
}

}  // namespace trelvin::ui
