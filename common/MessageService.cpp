/*
 * Prints a message box as one stderr line and answers as if the first button had been pressed.
 */
#include "common/MessageService.h"

#include <cstdio>

namespace trelvin {

MessageAnswer StderrMessageService::Show(const std::string& text, const std::string& caption,
                                         MessageIcon, MessageButtons buttons) {
    std::string oneLine = text;
    // Carriage returns become spaces so that a multi-line text stays on one line.
    for (char& c : oneLine)
        if (c == '\r') c = ' ';
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ",
                 oneLine.c_str());
    // OkCancel falls to the default and answers Ok.
    switch (buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel: return MessageAnswer::Yes;
        case MessageButtons::RetryCancel: return MessageAnswer::Retry;
        default: return MessageAnswer::Ok;
    }
}

MessageService& DefaultMessageService() {
    static StderrMessageService service;
    return service;
}

}  // namespace trelvin
