/*
 * A dialog that reads and writes sensor parameters over the main window's connection. While it
 * lives, the connection's results are redirected to it. Each button checks its entry, stages the
 * value with SetParameter, records the operation in pending_ and requests a read or write. The
 * result comes back through OnMessage and OnResult, and OnSuccess chains the next step from
 * pending_: the node ID write is followed by the baud write, some writes by an EEPROM store, other
 * writes by a read-back, and the PGN read is done as two reads. Only one operation is tracked at a
 * time.
 */
#include "ui/ParameterDialog.h"

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "ui/ControlIds.h"
#include "ui/EntryText.h"
#include "ui/MainTestWindow.h"
#include "ui/PasswordDialog.h"

namespace trelvin::ui {

namespace p = ctl::param;

namespace {

// Catalogue entries of the dialog.
constexpr int kMsgBaudLabel = 9;
constexpr int kMsgNodeIdLabel = 10;
constexpr int kMsgHexUnit = 11;
constexpr int kMsgEntryRequired = 32;
constexpr int kMsgAddressRange = 33;
constexpr int kMsgCaption = 55;
constexpr int kMsgWrite = 68;
constexpr int kMsgNodeIdFailed = 69;
constexpr int kMsgBaudFailed = 70;
constexpr int kMsgWritten = 71;

// These are indices into the protocol list (0-4) that the dialog branches on.
constexpr int kProtocolQ51 = 0;
constexpr int kProtocolY63 = 1;
constexpr int kProtocolY64 = 2;
constexpr int kProtocolY61 = 3;
constexpr int kProtocolX51 = 4;

}  // namespace

ParameterDialog::ParameterDialog(WindowView& view, UiServices& services, int protocolIndex,
                                 SensorConnection* connection, CanAdapter* adapter, int* transmissionTypeOut,
                                 std::weak_ptr<NotifyTarget> self)
    : view_(view),
      services_(services),
      protocolIndex_(protocolIndex),
      connection_(connection),
      adapter_(adapter),
      transmissionTypeOut_(transmissionTypeOut),
      self_(std::move(self)) {
    // The previous target is saved so the destructor can hand results back. From now on, every
    // request's result is posted to this dialog as kMsgDialogResult.
    if (connection_) {
        savedTarget_ = connection_->GetNotifyTarget();
        connection_->SetNotifyTarget(self_, kMsgDialogResult);
    }
    // A stored value of 1 shows the factory and erase controls without any key combination.
    showFactory_ = setting::kShowFactory.Read(services_.settings);
}

ParameterDialog::~ParameterDialog() {
    if (connection_) connection_->SetNotifyTarget(savedTarget_);
    // A node ID write still outstanding when the dialog closes must not
    // leave the program showing the wait cursor.
    EndWaitCursor();
}

// This lists exactly the controls that OnCommand dispatches.
bool ParameterDialog::HasHandler(int controlId) {
    switch (controlId) {
        case p::kWriteNodeBaud: case p::kOffsetRead: case p::kOffsetWrite: case p::kCycleTimeRead:
        case p::kCycleTimeWrite: case p::kTransmissionRead: case p::kTransmissionWrite: case p::kPgnRead:
        case p::kPgnWrite: case p::kOptionsRead: case p::kOptionsWrite: case p::kEraseEeprom:
        case p::kDownloadFirmware:
            return true;
        default:
            return false;
    }
}

void ParameterDialog::Open() {
    if (adapter_) adapter_->ResetReceive();
    view_.SetCaption(Msg(kMsgCaption));
    view_.SetText(p::kNodeIdLabel, Msg(kMsgNodeIdLabel));
    view_.SetText(p::kBaudLabel, Msg(kMsgBaudLabel));
    view_.SetText(p::kWriteNodeBaud, Msg(kMsgWrite));
    view_.SetText(p::kNodeIdUnit, Msg(kMsgHexUnit));
    // The node ID is shown as two hex digits, for example 5 gives "05".
    if (connection_) view_.SetText(p::kNodeIdEdit, FormatText("%02X", connection_->GetNodeId()));

    view_.ClearList(p::kBaudList);
    if (connection_ && adapter_) {
        const uint32_t mask = connection_->GetSupportedBauds();
        // Bits 0 through 30 are each tested against the supported mask. A bit without a name from
        // BaudCodeText gets no entry. Each entry's item data holds its code, so a mask of 0x14
        // offers codes 4 and 16 if both have names.
        for (uint32_t code = 1; code != 0 && code <= (1u << 30); code <<= 1) {
            if ((mask & code) == 0) continue;
            const char* name = BaudCodeText(code);
            if (!name) continue;
            view_.AddListEntry(p::kBaudList, name, static_cast<int>(code));
        }
        // This preselects the adapter's current rate. If nothing matches, no entry is selected,
        // and WriteNodeAndBaud then rejects the write.
        const int count = view_.ListCount(p::kBaudList);
        for (int i = 0; i < count; ++i) {
            if (static_cast<uint32_t>(view_.ListItemData(p::kBaudList, i)) == adapter_->GetBaudRate()) {
                view_.SetSelection(p::kBaudList, i);
                break;
            }
        }
    }
    // For Y61 the list only becomes read-only. The preselected code is still written with the node
    // ID.
    if (protocolIndex_ == kProtocolY61) view_.SetEnabled(p::kBaudList, false);

    // Factory controls and the erase button start hidden; the gates show them.
    for (int id : {p::kOffsetLabel, p::kOffsetEdit, p::kOffsetUnit, p::kOffsetRead, p::kOffsetWrite,
                   p::kTransmissionLabel, p::kTransmissionEdit, p::kTransmissionRead, p::kTransmissionWrite,
                   p::kPgnLabel, p::kPgnEdit, p::kPgnRead, p::kPgnWrite, p::kOptionsGroup, p::kOrvane, p::kPellor,
                   p::kEnablePdo, p::kReverse, p::kOptionsRead, p::kOptionsWrite, p::kDownloadFirmware,
                   p::kEraseEeprom})
        view_.SetVisible(id, false);

    // Without a modifier source, all keys count as released.
    const KeyModifiers keys = services_.modifiers ? services_.modifiers() : KeyModifiers{};
    // Ctrl+Shift or the setting reveals the factory controls. For Y63 and Y64 a correct password
    // is also needed; a cancelled or wrong one leaves the controls hidden.
    const bool factory = (keys.ctrl && keys.shift) || showFactory_ == 1;
    if (factory) {
        const bool asksPassword = protocolIndex_ == kProtocolY63 || protocolIndex_ == kProtocolY64;
        if (!asksPassword || CheckPassword()) ShowFactoryControls();
    }
    // The erase button has its own gate, Ctrl+Alt+Shift or the setting, and needs no password to
    // become visible.
    const bool erase = (keys.ctrl && keys.alt && keys.shift) || showFactory_ == 1;
    if (erase) view_.SetVisible(p::kEraseEeprom, true);
}

// Q51 and X51 add the Orvane, Pellor and PDO options and the transmission type, and Y64 adds
// options with Reverse. Every protocol gets offset, cycle time, PGN and firmware download.
void ParameterDialog::ShowFactoryControls() {
    if (protocolIndex_ == kProtocolQ51 || protocolIndex_ == kProtocolX51) {
        for (int id : {p::kOptionsGroup, p::kOrvane, p::kPellor, p::kEnablePdo, p::kOptionsRead, p::kOptionsWrite,
                       p::kTransmissionLabel, p::kTransmissionEdit, p::kTransmissionWrite, p::kTransmissionRead})
            view_.SetVisible(id, true);
    }
    if (protocolIndex_ == kProtocolY64) {
        for (int id : {p::kOptionsGroup, p::kReverse, p::kOptionsRead, p::kOptionsWrite}) view_.SetVisible(id, true);
    }
    for (int id : {p::kOffsetLabel, p::kOffsetEdit, p::kOffsetUnit, p::kOffsetRead, p::kOffsetWrite,
                   p::kDownloadFirmware, p::kCycleTimeLabel, p::kCycleTimeEdit, p::kCycleTimeUnit, p::kCycleTimeRead,
                   p::kCycleTimeWrite, p::kPgnLabel, p::kPgnEdit, p::kPgnRead, p::kPgnWrite})
        view_.SetVisible(id, true);
}

bool ParameterDialog::OnCommand(int controlId) {
    switch (controlId) {
        case p::kWriteNodeBaud: WriteNodeAndBaud(); return true;
        case p::kOffsetRead: ReadItem(ParameterOp::ReadOffset, item::kOffset); return true;
        case p::kOffsetWrite: WriteOffset(); return true;
        case p::kCycleTimeRead: ReadItem(ParameterOp::ReadCycleTime, CycleTimeItem()); return true;
        case p::kCycleTimeWrite: WriteCycleTime(); return true;
        case p::kTransmissionRead: ReadItem(ParameterOp::ReadTransmissionType, item::kTransmissionType); return true;
        case p::kTransmissionWrite: WriteTransmissionType(); return true;
        case p::kPgnRead: ReadItem(ParameterOp::ReadPgnFirst, item::kPgn); return true;
        case p::kPgnWrite: WritePgn(); return true;
        case p::kOptionsRead: ReadItem(ParameterOp::ReadOptions, item::kOptions); return true;
        case p::kOptionsWrite: WriteOptions(); return true;
        case p::kEraseEeprom: EraseEeprom(); return true;
        case p::kDownloadFirmware: DownloadFirmware(); return true;
        default: return false;
    }
}

// The node ID must lie within the connection's address range. Both values are staged, but only the
// node ID write is requested here; the baud write follows from OnSuccess.
void ParameterDialog::WriteNodeAndBaud() {
    if (!connection_) return;
    uint32_t lowest = 0, highest = 0;
    connection_->GetAddressRange(lowest, highest);
    const std::string text = view_.GetText(p::kNodeIdEdit);
    if (text.empty()) {
        ShowBox(Msg(kMsgEntryRequired));
        view_.SetFocus(p::kNodeIdEdit, true);
        return;
    }
    const uint32_t nodeId = TrailingHexValue(text);
    // For example, with a range of 1 to 0x7F, an entry worth 0x80 (128) is rejected and the box
    // shows the value and both limits.
    if (nodeId < lowest || nodeId > highest) {
        ShowBox(FormatText(Msg(kMsgAddressRange), nodeId, lowest, highest));
        view_.SetFocus(p::kNodeIdEdit, true);
        return;
    }
    connection_->SetParameter(item::kNodeId, nodeId);
    const int selection = view_.GetSelection(p::kBaudList);
    // The node ID has already been staged at this point. An empty baud selection stops the write
    // before any request is sent.
    if (selection < 0) {
        ShowBox(Msg(kMsgEntryRequired));
        view_.SetFocus(p::kBaudList);
        return;
    }
    connection_->SetParameter(item::kBaudRate, static_cast<uint32_t>(view_.ListItemData(p::kBaudList, selection)));
    BeginWaitCursor();
    // The flag is cleared so it becomes true only after the baud write succeeds.
    parametersWritten_ = false;
    pending_ = ParameterOp::WriteNodeId;
    connection_->RequestWrite(item::kNodeId);
    // The button stays disabled until a result arrives; both OnSuccess and OnFailure enable it
    // again.
    view_.SetEnabled(p::kWriteNodeBaud, false);
}

// Each new read resets the re-read counter, so it gets the full kMaxReReads retries.
void ParameterDialog::ReadItem(ParameterOp op, uint32_t itemNumber) {
    if (!connection_) return;
    pending_ = op;
    readRetries_ = 0;
    connection_->RequestRead(itemNumber);
}

void ParameterDialog::WriteOffset() {
    if (!connection_) return;
    const std::string text = view_.GetText(p::kOffsetEdit);
    if (text.empty()) {
        ShowBox(kEntryRequiredText);
        view_.SetFocus(p::kOffsetEdit);
        return;
    }
    // The field is emptied here; the read-back that follows a successful write refills it with the
    // device's value.
    view_.SetText(p::kOffsetEdit, "");
    // A negative offset is passed as its two's complement. For example, -5 becomes 0xFFFFFFFB, and
    // the read-back cast to int32 shows -5 again.
    connection_->SetParameter(item::kOffset, static_cast<uint32_t>(SignedDecimalValue(text)));
    pending_ = ParameterOp::WriteOffset;
    connection_->RequestWrite(item::kOffset);
}

// Only values from 1 to `highest` are accepted. An empty or out-of-range entry shows a box,
// focuses the field and gives nullopt. With a highest of 1000, "0" and "1001" both fail.
std::optional<int> ParameterDialog::RangedEntry(int id, int highest, const char* rangeText) {
    const std::string text = view_.GetText(id);
    if (text.empty()) {
        ShowBox(kEntryRequiredText);
        view_.SetFocus(id);
        return std::nullopt;
    }
    const int value = SignedDecimalValue(text);
    if (value < 1 || value > highest) {
        ShowBox(rangeText);
        view_.SetFocus(id);
        return std::nullopt;
    }
    return value;
}

void ParameterDialog::WriteCycleTime() {
    if (!connection_) return;
    const std::optional<int> value = RangedEntry(p::kCycleTimeEdit, 1000, kCycleTimeRangeText);
    if (!value) return;
    const uint32_t cycleItem = CycleTimeItem();
    connection_->SetParameter(cycleItem, static_cast<uint32_t>(*value));
    // A successful write is followed by StartStore, which commits the value to EEPROM.
    pending_ = ParameterOp::WriteThenStore;
    connection_->RequestWrite(cycleItem);
}

void ParameterDialog::WriteTransmissionType() {
    if (!connection_) return;
    // The password is asked for before the entry is checked, so a cancel leaves the field
    // untouched.
    if (!CheckPassword()) return;
    const std::optional<int> value = RangedEntry(p::kTransmissionEdit, 254, kTransmissionRangeText);
    if (!value) return;
    connection_->SetParameter(item::kTransmissionType, static_cast<uint32_t>(*value));
    pending_ = ParameterOp::WriteThenStore;
    connection_->RequestWrite(item::kTransmissionType);
}

void ParameterDialog::WritePgn() {
    if (!connection_) return;
    const std::optional<int> value = RangedEntry(p::kPgnEdit, 65535, kPgnRangeText);
    if (!value) return;
    connection_->SetParameter(item::kPgn, static_cast<uint32_t>(*value));
    // A PGN write ends with a success box; no store or read-back follows.
    pending_ = ParameterOp::WritePgn;
    connection_->RequestWrite(item::kPgn);
}

void ParameterDialog::WriteOptions() {
    if (!connection_) return;
    // Only the four checkbox bits are changed; any other bits of optionsMask_ keep their earlier
    // value.
    const auto apply = [this](int id, uint32_t bit) {
        if (view_.IsChecked(id))
            optionsMask_ |= bit;
        else
            optionsMask_ &= ~bit;
    };
    apply(p::kOrvane, kOptionOrvane);
    apply(p::kPellor, kOptionPellor);
    apply(p::kEnablePdo, kOptionEnablePdo);
    apply(p::kReverse, kOptionReverse);
    connection_->SetParameter(item::kOptions, optionsMask_);
    // A successful write is followed by a read of the options, which resets the checkboxes to the
    // device's bits.
    pending_ = ParameterOp::WriteOptions;
    connection_->RequestWrite(item::kOptions);
}

void ParameterDialog::EraseEeprom() {
    if (!connection_) return;
    if (!CheckPassword()) return;
    connection_->SetParameter(item::kErase, kEraseWord);
    pending_ = ParameterOp::EraseEeprom;
    connection_->RequestWrite(item::kErase);
}

void ParameterDialog::DownloadFirmware() {
    if (!connection_) return;
    if (!CheckPassword()) return;
    // With no firmware hook nothing runs, but the target is still set back to this dialog.
    if (hooks_.runFirmwareDialog) hooks_.runFirmwareDialog(*this);
    // The firmware dialog took the connection's results over while it ran.
    connection_->SetNotifyTarget(self_, kMsgDialogResult);
}

// Messages other than kMsgDialogResult are ignored.
void ParameterDialog::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    if (message == kMsgDialogResult) OnResult(wParam);
}

void ParameterDialog::OnResult(uintptr_t result) {
    if (!connection_) return;
    // Only a result of exactly 1 counts as success; any other value is handled as a failure.
    if (result == 1)
        OnSuccess();
    else
        OnFailure();
}

void ParameterDialog::OnSuccess() {
    switch (pending_) {
        case ParameterOp::WriteThenStore:
            StartStore();
            break;
        case ParameterOp::StoreEeprom:
            if (adapter_) adapter_->ResetReceive();
            ShowBox(kWriteSuccessfulText);
            storePending_ = false;
            storeRetries_ = 0;
            break;
        case ParameterOp::WritePgn:
            ShowBox(kWriteSuccessfulText);
            break;
        case ParameterOp::EraseEeprom:
            ShowBox(kEraseSuccessfulText);
            break;
        // The PGN is read twice. The first success only triggers a second read of the same item,
        // and the value comes from the second.
        case ParameterOp::ReadPgnFirst:
            pending_ = ParameterOp::ReadPgnValue;
            connection_->RequestRead(item::kPgn);
            break;
        case ParameterOp::ReadPgnValue: {
            const auto value = static_cast<int32_t>(connection_->GetParameter(item::kPgn));
            if (!ReRead(value)) ShowValue(p::kPgnEdit, value);
            break;
        }
        case ParameterOp::ReadTransmissionType: {
            const auto value = static_cast<int32_t>(connection_->GetParameter(item::kTransmissionType));
            // The caller's out value is updated on every result, even one that is re-read. The
            // last read therefore decides the sync countdown that ModifyParameters uses.
            if (transmissionTypeOut_) *transmissionTypeOut_ = value;
            // The value is shown only when ReRead sends no further request, that is when the value
            // is positive or the retries are used up.
            if (!ReRead(value)) ShowValue(p::kTransmissionEdit, value);
            break;
        }
        case ParameterOp::ReadCycleTime: {
            const auto value = static_cast<int32_t>(connection_->GetParameter(CycleTimeItem()));
            if (!ReRead(value)) ShowValue(p::kCycleTimeEdit, value);
            break;
        }
        case ParameterOp::WriteOptions:
            pending_ = ParameterOp::ReadOptions;
            connection_->RequestRead(item::kOptions);
            break;
        case ParameterOp::ReadOptions: {
            const uint32_t bits = connection_->GetParameter(item::kOptions);
            view_.SetChecked(p::kOrvane, (bits & kOptionOrvane) != 0);
            view_.SetChecked(p::kPellor, (bits & kOptionPellor) != 0);
            view_.SetChecked(p::kEnablePdo, (bits & kOptionEnablePdo) != 0);
            view_.SetChecked(p::kReverse, (bits & kOptionReverse) != 0);
            break;
        }
        case ParameterOp::WriteOffset:
            pending_ = ParameterOp::ReadOffset;
            connection_->RequestRead(item::kOffset);
            break;
        case ParameterOp::ReadOffset:
            ShowValue(p::kOffsetEdit, static_cast<int32_t>(connection_->GetParameter(item::kOffset)));
            break;
        // After the node ID succeeds, a fixed wait comes before the baud write. The wait cursor
        // stays on until the baud result arrives.
        case ParameterOp::WriteNodeId:
            view_.SetEnabled(p::kWriteNodeBaud, true);
            pending_ = ParameterOp::WriteBaudRate;
            services_.wait.WaitMs(kNodeToBaudWaitMs);
            connection_->RequestWrite(item::kBaudRate);
            break;
        case ParameterOp::WriteBaudRate:
            view_.SetEnabled(p::kWriteNodeBaud, true);
            parametersWritten_ = true;
            EndWaitCursor();
            // The adapter switches to the new rate only after the sensor has confirmed the baud
            // write.
            if (adapter_) adapter_->SetBaudRate(connection_->GetParameter(item::kBaudRate));
            ShowBox(Msg(kMsgWritten));
            break;
        case ParameterOp::None:
            break;
    }
}

// The store word is written to the store item, and storePending_ lets OnFailure repeat the store
// request.
void ParameterDialog::StartStore() {
    readRetries_ = 0;
    pending_ = ParameterOp::StoreEeprom;
    connection_->SetParameter(item::kStore, kStoreWord);
    connection_->RequestWrite(item::kStore);
    storePending_ = true;
    storeRetries_ = 0;
}

void ParameterDialog::OnFailure() {
    view_.SetEnabled(p::kWriteNodeBaud, true);
    // While a store is pending, a failure repeats the store request until kMaxStoreRetries repeats
    // have been made. For example, with a limit of 2 the store is sent at most three times.
    if (storePending_ && storeRetries_ < kMaxStoreRetries) {
        readRetries_ = 0;
        pending_ = ParameterOp::StoreEeprom;
        connection_->SetParameter(item::kStore, kStoreWord);
        connection_->RequestWrite(item::kStore);
        ++storeRetries_;
        return;
    }
    // Any failure that is not retried shows the store error box, ends the pending store and the
    // wait cursor, and then adds a specific box for a node ID or baud write.
    ShowBox(kStoreErrorText);
    storeRetries_ = 0;
    storePending_ = false;
    EndWaitCursor();
    if (pending_ == ParameterOp::WriteNodeId) ShowBox(Msg(kMsgNodeIdFailed));
    if (pending_ == ParameterOp::WriteBaudRate) ShowBox(Msg(kMsgBaudFailed));
}

// Positive values are accepted at once. A value of zero or below requests the same item again
// until readRetries_ passes kMaxReReads, so at most 1 + kMaxReReads reads are made; after that the
// last value is shown as it is.
bool ParameterDialog::ReRead(int32_t value) {
    if (value > 0) return false;
    ++readRetries_;
    if (readRetries_ > kMaxReReads) return false;
    switch (pending_) {
        case ParameterOp::ReadPgnValue: connection_->RequestRead(item::kPgn); break;
        case ParameterOp::ReadTransmissionType: connection_->RequestRead(item::kTransmissionType); break;
        case ParameterOp::ReadCycleTime: connection_->RequestRead(CycleTimeItem()); break;
        default: return false;
    }
    return true;
}

void ParameterDialog::ShowValue(int id, int32_t value) { view_.SetText(id, FormatText("%d", value)); }

// If there is no hook, or the prompt is cancelled, the answer is false without a box; only a wrong
// password shows one.
bool ParameterDialog::CheckPassword() {
    std::optional<std::string> typed;
    if (hooks_.askPassword) typed = hooks_.askPassword(kPasswordPrompt);
    if (!typed) return false;
    if (IsFactoryPassword(*typed)) return true;
    ShowBox(kInvalidPasswordText);
    return false;
}

// The safety variant keeps its cycle time in a separate item.
uint32_t ParameterDialog::CycleTimeItem() const {
    return connection_ && connection_->IsSafetyVariant() ? item::kSafetyCycleTime : item::kCycleTime;
}

void ParameterDialog::ShowBox(const std::string& text) {
    services_.messages.Show(text, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
}

// The flag keeps Begin and End paired, so the destructor's EndWaitCursor does nothing when no
// cursor is shown.
void ParameterDialog::BeginWaitCursor() {
    if (waitCursorShown_) return;
    services_.waitCursor.Begin();
    waitCursorShown_ = true;
}

void ParameterDialog::EndWaitCursor() {
    if (!waitCursorShown_) return;
    services_.waitCursor.End();
    waitCursorShown_ = false;
}

}  // namespace trelvin::ui
