#pragma once
// Prompts that answer from a script and record what the dialog said, so that
// the dialog's handlers run without a person.

#include <deque>
#include <optional>
#include <vector>

#include "gui/prompts.h"

namespace ovix::test {

class ScriptedPrompts : public Prompts {
 public:
  /// The next PickDirectory answers `directory`, or cancels when it is nothing.
  void WillPick(std::optional<wxString> directory) { m_answers.push_back(std::move(directory)); }

  std::optional<wxString> PickDirectory(wxWindow*) override {
    ++pickCount;
    if (m_answers.empty()) return std::nullopt;  // an unscripted picker is cancelled
    auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  void ShowMessage(wxWindow*, const wxString& message) override { messages.push_back(message); }

  int pickCount = 0;
  std::vector<wxString> messages;

 private:
  std::deque<std::optional<wxString>> m_answers;
};

}  // namespace ovix::test
