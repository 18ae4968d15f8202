// The looks of the window's controls: style sheets, fonts, the combo palette and widths.
#include "style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

namespace posquill {

QString label_sheet() {
    return QStringLiteral("QLabel { background: %1; color: %2; }").arg(BG, FG_DIM);
}
QString heading_sheet() {
    return QStringLiteral("QLabel { background: %1; color: %2; }").arg(BG, FG);
}
QString entry_sheet() {
    // The focus ring takes the place of the padding, so the text does not move.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 1px; }"
                          " QLineEdit:focus { border: 1px solid %3; padding: 0px; }")
        .arg(FIELD_BG, FG, FOCUS_RING);
}
QString text_box_sheet() {
    return QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; }")
        .arg(FIELD_BG, FG);
}
QString save_button_sheet() {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                          " padding: 4px 12px; }"
                          " QPushButton:focus { border: 1px solid %3; padding: 3px 11px; }")
        .arg(SAVE_BG, FG, FOCUS_RING);
}
QString print_button_sheet() {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                          " padding: 4px 16px; }"
                          " QPushButton:focus { border: 1px solid %3; padding: 3px 15px; }")
        .arg(PRINT_BG, PRINT_FG, FOCUS_RING);
}
QString status_sheet() {
    return QStringLiteral("QLabel { background: %1; color: %2; padding: 0px 8px; }")
        .arg(STATUS_BG, FG_DIM);
}

QFont heading_font() {
    QFont f(QStringLiteral("Segoe UI"), 9);
    f.setBold(true);
    return f;
}
QFont loading_note_font() {
    return QFont(QStringLiteral("Segoe UI"), 8);
}

namespace {

// Fusion draws a read-only combo box as a raised button, lightening its colour; here its
// panel is the field colour, flat, like the field of an editable one.
class FlatComboStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelButtonCommand && qobject_cast<const QComboBox*>(widget)) {
            painter->fillRect(option->rect, option->palette.base());
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // The built-in focus frame takes the highlight colour, which is nearly the field's
    // own; the ring is drawn over the box's edge instead.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ComboBox && (option->state & State_HasFocus))
            draw_focus_ring(*painter, option->rect);
    }
};

} // namespace

void draw_focus_ring(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setPen(QColor(FOCUS_RING));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void use_flat_look() {
    if (dynamic_cast<FlatComboStyle*>(QApplication::style()))
        return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new FlatComboStyle(fusion));
}

void apply_combo_look(QComboBox* box) {
    QPalette p = box->palette();
    const QColor field(FIELD_BG), text(FG);
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window, QPalette::AlternateBase})
        p.setColor(role, field);
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(role, text);
    p.setColor(QPalette::Highlight, QColor(SAVE_BG));
    p.setColor(QPalette::HighlightedText, QColor(PRINT_FG));
    box->setPalette(p);
    // The list of a read-only box is drawn as a menu, which takes the application's menu
    // colours for every role its own palette does not set.
    box->view()->setPalette(p);
}

// Each widget's own size hint already holds its frame, padding and arrow; only the text
// part is swapped for the wanted number of "0" characters.
void set_width_chars(QLineEdit* entry, int chars) {
    const QFontMetrics fm(entry->font());
    const int text = fm.horizontalAdvance(QLatin1Char('x')) * 17; // QLineEdit's own hint
    entry->setFixedWidth(entry->sizeHint().width() - text +
                         fm.horizontalAdvance(QLatin1Char('0')) * chars);
}

void set_width_chars(QComboBox* box, int chars) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(chars);
    // The text field is what the style leaves of the box beside its frame and arrow, which
    // differs from what its size hint adds for them; so the box is measured, not the hint.
    box->ensurePolished();
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    constexpr int probe = 1000;
    opt.rect = QRect(0, 0, probe, box->sizeHint().height());
    const int field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
            .width();
    const QFontMetrics fm(box->font());
    box->setFixedWidth(probe - field + fm.horizontalAdvance(QLatin1Char('0')) * chars);
}

void set_size_chars(QPlainTextEdit* box, int chars, int lines) {
    box->ensurePolished();
    const QFontMetrics fm(box->font());
    const int frame = 2 * box->frameWidth();
    const int margin = 2 * static_cast<int>(box->document()->documentMargin());
    box->setFixedSize(fm.horizontalAdvance(QLatin1Char('0')) * chars + margin + frame,
                      fm.lineSpacing() * lines + margin + frame);
}

} // namespace posquill
