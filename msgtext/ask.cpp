// The questions the message writer asks the user.
#include "msgtext/ask.h"

namespace tumek {

AskChoiceFn ask_choice = nullptr;

int AskChoice(std::string_view title, std::string_view message,
              const std::vector<std::string>& buttons, int safe_answer) {
  if (!ask_choice) return safe_answer;
  return ask_choice(title, message, buttons);
}

}  // namespace tumek
