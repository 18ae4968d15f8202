// What a screen reader hears beyond each control's name: the roles of the window, the
// preview and the status line (status_line.h).
#pragma once

#include <QLabel>

namespace posquill {

// The name a screen reader says for a control; the label a sighted user reads beside it
// (may be null) is tied to it, so a screen reader also knows the label belongs to it.
void name_control(QWidget* control, QLabel* label, const QString& name);

// Gives the main window the window role and the preview the picture role; once per program.
void install_accessible_roles();

} // namespace posquill
