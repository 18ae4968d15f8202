// The status line's text and look.
#include "status_line.h"

#include "style.h"

namespace posquill {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("status"));
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("Ready."));
    apply_status_look(this);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long printer name in the status line is cut off rather than widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

} // namespace posquill
