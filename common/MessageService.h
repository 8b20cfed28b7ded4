#pragma once

#include <string>

namespace trelvin {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

// Message boxes shown to the operator. The desktop program implements it with
// Qt; console programs print to standard error; tests record the calls.
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MessageAnswer Show(const std::string& text, const std::string& caption,
                               MessageIcon icon, MessageButtons buttons) = 0;
};

// Prints "caption: text" to standard error and answers with the first button
// (Ok, Yes or Retry).
class StderrMessageService final : public MessageService {
public:
    MessageAnswer Show(const std::string& text, const std::string& caption,
                       MessageIcon icon, MessageButtons buttons) override;
};

// The process-wide fallback used when nobody installed another service.
MessageService& DefaultMessageService();

}  // namespace trelvin
