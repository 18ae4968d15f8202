// What a screen reader hears beyond each control's name: the roles of the window, the
// preview and the status line, and the status line's changes.
#pragma once

#include <QLabel>

namespace posquill {

// The status line: a label a screen reader knows as the window's status bar, which it reads
// on its "read status bar" command; a label tells it of each change of its text itself.
class StatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent) : QLabel(parent) {}
};

// The name a screen reader says for a control; the label a sighted user reads beside it
// (may be null) is tied to it, so a screen reader also knows the label belongs to it.
void name_control(QWidget* control, QLabel* label, const QString& name);

// Gives the main window the window role and the preview the picture role; once per program.
void install_accessible_roles();

} // namespace posquill
