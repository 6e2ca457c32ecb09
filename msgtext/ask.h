// The questions the message writer asks the user. The dialog layer installs
// `ask_choice` at start-up; until then (and in tests that install nothing)
// every question takes the safe answer its caller names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tumek {

// Shows a choice box with a title, a message and buttons; gives the index of
// the button chosen, or -1 when the box was left with Escape.
using AskChoiceFn = int (*)(std::string_view title, std::string_view message,
                            const std::vector<std::string>& buttons);

extern AskChoiceFn ask_choice;

// Asks through `ask_choice`, or gives `safe_answer` when none is installed.
int AskChoice(std::string_view title, std::string_view message,
              const std::vector<std::string>& buttons, int safe_answer);

}  // namespace tumek
