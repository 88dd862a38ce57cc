#pragma once
// PLACEHOLDER until the dialog is built: a bare window so the program links.

#include <wx/dialog.h>

#include "gui/prompts.h"

namespace ovix {

class qtvrGUIDialog : public wxDialog {
 public:
  qtvrGUIDialog(wxWindow* parent, wxWindowID id, Prompts& prompts)
      : wxDialog(parent, id, " ovixGUI"), m_prompts(prompts) {}

 private:
  Prompts& m_prompts;
};

}  // namespace ovix
