#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "sensor/NotifyTarget.h"
#include "sensor/SensorConnection.h"
#include "ui/Graph.h"
#include "ui/UiServices.h"
#include "ui/WindowView.h"

namespace trelvin::ui {

// Layouts of the main test window (dialog templates).
inline constexpr int kMainLayoutStandard = 102;
inline constexpr int kMainLayoutDisplayOnly = 107;

// Timers of the main test window.
inline constexpr int kTimerUpdate = 1;        // display and sampling ("UpdateTimerPeriod")
inline constexpr int kTimerStartupCheck = 2;  // start-up protocol check, 100 ms, one shot
inline constexpr int kTimerSearch = 4;        // sensor search after a detection, 1000 ms, one shot
inline constexpr int kStartupCheckDelayMs = 100;

// Protocol list: entries 0-4 are the variants, 5 runs protocol detection;
// 6 is detection's "determined nothing", never a list entry.
inline constexpr int kProtocolDetectEntry = 5;
inline constexpr int kProtocolUndetermined = 6;

// Fixed texts of the main window.
inline constexpr const char* kDetectEntryText = "Search Sensor Protocol";
inline constexpr const char* kNiCanNotFoundText = "National Instruments CAN Board not found";
inline constexpr const char* kNiCanRadioCaption = "NI CAN";
inline constexpr const char* kNoHardwareText =
    "Error initializing CAN Hardware. Please check to make sure you have\r"
    "installed the drivers for the CAN interface you are using.";
inline constexpr const char* kLogoErrorText = "ERROR loading bitmap";
inline constexpr const char* kManualFileName = "774209C_Trelvin_Manual.pdf";
inline constexpr const char* kNoWorkingFolderText = "Error: Cannot get the current working folder.";
inline constexpr const char* kBoxCaption = "Trelvin";

// The main test window's behaviour, without the window system. The Qt
// window implements WindowView over its widgets, forwards every user action
// to OnCommand (or the named handler), every timer tick to OnTimer and every
// posted connection result to OnMessage, calls Open once its widgets exist
// and OnClose when the operator closes it, and destroys this object when the
// window has closed (the destructor stops the connection and writes the
// settings).
//
// Handlers never re-enter: a timer tick or connection result that reaches
// the logic while another handler runs (a fixed UI-thread wait that lets
// events through) is queued and handled after that handler, in arrival
// order. User commands (OnCommand) that arrive meanwhile are dropped (the
// window takes no input during a wait); a named handler called from inside
// another handler runs at once, as part of it.
//
// The parts of the window that later work plugs in (test sequence, sensor
// search and protocol detection, parameter dialog, graph setup, reports) are
// reached through Hooks; a control whose hook is not set does nothing.
class MainTestWindow {
public:
    // Builds the connection of a protocol index 0-4 (nullptr for any other),
    // worker not started. The default uses CreateConnection with the
    // connection settings of the profile and the program's message service.
    using ConnectionMaker =
        std::function<std::unique_ptr<SensorConnection>(int protocolIndex, CanAdapter& adapter)>;

    struct Hooks {
        // Buttons 1011 Start, 1012 Stop, 1013 Search for Sensor, 1025
        // protocol detection, 1046 Modify Parameters, 1047 Setup Graph, 1049
        // Print, 1051 Print PDF.
        std::function<void(MainTestWindow&)> start, stop, searchSensor, detectProtocol,
            modifyParameters, setupGraph, print, printPdf;
        // Protocol detection run by list entry 5: answers the protocol index
        // found, or kProtocolUndetermined. Unset: nothing is determined.
        std::function<int(MainTestWindow&)> determineProtocol;
        // Timer 2 with an adapter: the start-up protocol check.
        std::function<void(MainTestWindow&)> startupCheck;
        // Ticks of timer 1 (display and sampling, the test sequence) and of
        // timer 4 (the sensor search that follows a detection).
        std::function<void(MainTestWindow&)> updateTimer, searchTimer;
        // Connection results (WM_USER+0x32): wParam, 1 for success.
        std::function<void(MainTestWindow&, uintptr_t result)> connectionResult;
    };

    // Test-sequence state the window itself sets (the sequence owns the rest).
    struct TestState {
        int phase = 0;             // 0 identification, 1 streaming, 3 preparation
        int step = 0;              // 999: none
        int transmissionType = 254;
        int syncCountdown = 0;
        int sampleTickCounter = 0;
        int specialSensor = 0;     // set by the start-up protocol check (Z7X sensor)
    };

    // `adapter` is borrowed (nullptr: none); `layout` is 102 or 107.
    // Reads "Protocol", "BaudRate", "NodeID" and "UpdateTimerPeriod".
    MainTestWindow(WindowView& view, UiServices& services, Graph& graph, CanAdapter* adapter,
                   int layout);
    // Stops and destroys the connection, empties the message store and
    // writes "Protocol", "BaudRate", "NodeID" and "UpdateTimerPeriod".
    ~MainTestWindow();
    MainTestWindow(const MainTestWindow&) = delete;
    MainTestWindow& operator=(const MainTestWindow&) = delete;

    // Set before Open.
    void SetConnectionMaker(ConnectionMaker maker);
    // Where the connection posts its results (held weakly).
    void SetNotifyTarget(std::weak_ptr<NotifyTarget> target);
    // The folder the operator manual is looked for in (default: the running
    // program's folder).
    void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    const std::string& GetProgramFolder() const { return programFolder_; }
    Hooks& GetHooks() { return hooks_; }

    // ---- Window events ---------------------------------------------------
    // The opening steps: captions, lists, connection, indicators, chart,
    // radios, node ID, timer 2.
    void Open();
    // A control's action (click, selection change) by control identifier.
    // Answers false for a control without a handler. Dropped while another
    // handler runs.
    bool OnCommand(int controlId);
    void OnTimer(int timerId);
    // A posted message; kMsgConnectionResult goes to the test sequence.
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The operator closes the window (also after PostClose): takes the
    // protocol and baud selections; the window then closes.
    void OnClose();

    // ---- Handlers (OnCommand dispatches to these) -------------------------
    void OnProtocolChanged();
    void OnBaudChanged();
    void OnInterfaceClicked(int radioId);
    void OnTabChanged();
    void OnGraphChannelClicked();
    void OnResetGraph();
    void OnHelp();

    // ---- Routines other parts of the window use ----------------------------
    // Appends `text` to the message store and the list box, selects it.
    void AddMessage(const std::string& text);
    // Stops and destroys the connection, builds the one of the protocol
    // index, starts it (a failed start closes the window) and sets the
    // velocity radio.
    void RebuildConnection();
    // Shows the status-bit group and fields for a J1939 index in the
    // standard layout, hides them otherwise.
    void ShowStatusBits();
    // Applies the baud list's selection to the adapter (the baud change).
    void ApplyBaudSelection() { OnBaudChanged(); }
    // Selects the baud list entry of `baudCode`; answers its index or -1.
    int SelectBaudEntry(uint32_t baudCode);
    // Shows the node ID in field 1009 ("%02X").
    void ShowNodeId();
    // Clears the message store and the list box (Start).
    void ClearMessages();

    // ---- Data --------------------------------------------------------------
    WindowView& View() { return view_; }
    UiServices& Services() { return services_; }
    Graph& GetGraph() { return graph_; }
    CanAdapter* GetAdapter() const { return adapter_; }
    SensorConnection* GetConnection() const { return connection_.get(); }
    bool IsDisplayOnlyLayout() const { return displayOnly_; }
    int GetProtocolIndex() const { return protocolIndex_; }
    void SetProtocolIndex(int index) { protocolIndex_ = index; }
    int GetBaudCode() const { return baudCode_; }
    void SetBaudCode(int code) { baudCode_ = code; }
    int GetNodeId() const { return nodeId_; }
    void SetNodeId(int nodeId) { nodeId_ = nodeId; }
    int GetUpdatePeriod() const { return updatePeriod_; }
    int GetBaudWait() const { return baudWait_; }
    int GetDetectedBaud() const { return detectedBaud_; }
    void SetDetectedBaud(int code) { detectedBaud_ = code; }
    const std::vector<std::string>& GetMessageStore() const { return messages_; }
    int GetShownLines() const { return shownLines_; }
    int GetCurrentTab() const { return currentTab_; }
    void SetCurrentTab(int tab) { currentTab_ = tab; }
    int GetGraphChannel() const { return graphChannel_; }
    const std::string& GetSerialText() const { return serialText_; }
    void SetSerialText(std::string text) { serialText_ = std::move(text); }
    TestState& GetTestState() { return test_; }
    // True for a control that OnCommand handles.
    static bool HasHandler(int controlId);
    // The adapter kind each interface radio stands for (-1: not a radio).
    static int InterfaceKindOfRadio(int radioId);
    // The adapter status text for the "Interface" setting (default 1): NI-CAN
    // not found, "USB Device Error", or empty.
    std::string AdapterErrorText() const;
    // Messages of the Help button when the manual cannot be shown.
    static std::string ManualMissingText(const std::string& path);
    static std::string ManualViewerFailedText(const std::string& path, const std::string& why);
    // Shown instead of closing when the interface choice could not be stored.
    static constexpr const char* kInterfaceNotSavedText =
        "The CAN interface choice could not be saved in the settings file, so it would not take "
        "effect at the next start. Please check that the settings file can be written.";

private:
    // Runs a handler unless another one is running; ticks and results that
    // arrive meanwhile are queued and run afterwards.
    void RunHandler(const std::function<void()>& handler);
    void Deliver(const std::function<void()>& event);
    void ShowAdapterError();
    void FillBaudList();
    void ApplyNodeIdToConnection();
    void ApplyStatusLabels();
    void ArmStartupCheck();
    void SetInterfaceRadios();
    void CheckInterfaceRadio(int kind);
    void StartupCheckTick();
    void ProtocolChange();
    void GraphChannelChange();
    void RunHook(const std::function<void(MainTestWindow&)>& hook);
    void ShowBox(const std::string& text);

    WindowView& view_;
    UiServices& services_;
    Graph& graph_;
    CanAdapter* adapter_;
    std::unique_ptr<SensorConnection> connection_;
    ConnectionMaker makeConnection_;
    std::weak_ptr<NotifyTarget> notifyTarget_;
    Hooks hooks_;

    bool displayOnly_;
    int protocolIndex_ = 0;
    int baudCode_ = 8;
    int nodeId_ = 0;
    int updatePeriod_ = 100;
    int baudWait_ = 1000;
    int detectedBaud_ = -1;
    std::vector<std::string> messages_;
    int shownLines_ = 0;
    int currentTab_ = 0;
    int graphChannel_ = 0;
    std::string serialText_;
    TestState test_;
    std::string programFolder_;

    int handlerDepth_ = 0;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace trelvin::ui
