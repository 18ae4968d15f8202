// A text variable: the string one control shows, read and set by name. Setting it from
// code changes what the control shows and fires none of the window's events.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <string>

#include "qt_text.h"
#include "style.h"

namespace posquill {

class TextVar {
  public:
    TextVar() = default;
    explicit TextVar(QLineEdit* entry) : entry_(entry) {}
    explicit TextVar(QComboBox* box) : box_(box) {}
    explicit TextVar(QLabel* label) : label_(label) {}

    QString get() const {
        if (entry_)
            return entry_->text();
        if (box_)
            return box_->currentText();
        if (label_)
            return label_->text();
        return {};
    }

    std::string str() const { return std_text(get()); }

    void set(const QString& text) {
        // A text too long for its field shows its beginning, not its end; a short one
        // keeps the cursor at its end, where typing continues it.
        if (entry_) {
            entry_->setText(text);
            const int room = entry_->contentsRect().width() - 2 * LINE_EDIT_TEXT_GAP;
            if (entry_->fontMetrics().horizontalAdvance(text) > room)
                entry_->setCursorPosition(0);
        } else if (box_ && box_->isEditable()) {
            box_->setEditText(text);
            box_->lineEdit()->setCursorPosition(0);
        } else if (box_) {
            // A read-only box can only show one of its own items.
            if (const int i = box_->findText(text, Qt::MatchExactly); i >= 0)
                box_->setCurrentIndex(i);
        } else if (label_) {
            label_->setText(text);
        }
    }

  private:
    QPointer<QLineEdit> entry_;
    QPointer<QComboBox> box_;
    QPointer<QLabel> label_;
};

} // namespace posquill
