// The status line at the bottom of the window.
#pragma once

#include <QLabel>

namespace posquill {

// The status line: a label a screen reader knows as the window's status bar, which it reads
// on its "read status bar" command; a label tells it of each change of its text itself.
// It shows plain text in the status colours, "Ready." until the first message.
class StatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent);
};

} // namespace posquill
