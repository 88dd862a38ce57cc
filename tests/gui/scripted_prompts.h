#pragma once
// Prompts that answer from a script and record what the dialog said, so that
// the dialog's handlers run without a person.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "gui/prompts.h"
#include "gui/settings_dialog.h"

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
  /// Answers `outputFile`, and records the file it started from.
  std::optional<wxString> PickOutputFile(wxWindow*, const wxString& current) override {
    outputPickedFrom.push_back(current);
    return outputFile;
  }
  void ShowMessage(wxWindow*, const wxString& message) override {
    messages.push_back(message);
    notices.push_back(std::nullopt);
  }
  /// Records the message beside the dialog's own, and its kind.
  void ShowNotice(wxWindow*, const wxString& message, Notice kind) override {
    messages.push_back(message);
    notices.push_back(kind);
  }
  /// Records the question and answers the next of `answers`, No when none is left.
  bool Ask(wxWindow*, const wxString& question) override {
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void OpenInBrowser(const wxString& url) override { opened.push_back(url); }
  /// Shows the dialog modally and runs `editSettings` on it, which presses
  /// OK or Cancel as a user would; a dialog still open after it is
  /// cancelled, as is one without a script.
  bool EditSettings(SettingsDialog& dialog) override {
    dialog.CallAfter([this, &dialog] {
      if (editSettings) editSettings(dialog);
      if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
    });
    return dialog.ShowModal() == wxID_OK;
  }

  std::optional<wxString> outputFile;
  std::vector<wxString> outputPickedFrom;
  std::deque<bool> answers;
  std::vector<wxString> questions;
  std::vector<wxString> opened;
  std::function<void(SettingsDialog&)> editSettings;

  int pickCount = 0;
  std::vector<wxString> messages;
  /// For each of `messages`, its kind for a box of ovix's, nothing for one
  /// of the dialog's own.
  std::vector<std::optional<Notice>> notices;

 private:
  std::deque<std::optional<wxString>> m_answers;
};

}  // namespace ovix::test
