#pragma once
// ovix's own icon, for the dialog's window: the picture of the desktop
// entry's icon (data/org.ovix.ovix.svg), built into the program.

#include <wx/iconbndl.h>

namespace ovix {

/// The icon in the sizes a window manager asks for, 16 to 128 pixels.
wxIconBundle OvixIcons();

}  // namespace ovix
