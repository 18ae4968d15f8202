// The looks of the window's controls: palettes, the flat style, fonts and widths.
#include "style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace posquill {

namespace {

// A family the system lacks sends the font lookup through a search of every installed
// font for a stand-in; where "Segoe UI" is missing, the default font's family (which
// that search also ends at) is named directly.
QString segoe_ui_or_default() {
    // The installed families, not hasFamily(): that also asks fontconfig to resolve the
    // name as an alias, which costs as much as the search it saves.
    static const QString family =
        QFontDatabase::families().contains(QStringLiteral("Segoe UI"), Qt::CaseInsensitive)
            ? QStringLiteral("Segoe UI")
            : QApplication::font().family();
    return family;
}

} // namespace

QPalette with_colours(QPalette p,
                      std::initializer_list<std::pair<QPalette::ColorRole, const char*>> roles) {
    for (const auto& [role, colour] : roles)
        p.setColor(role, QColor(colour));
    return p;
}

void apply_label_look(QLabel* label, const char* text_colour) {
    label->setPalette(with_colours(label->palette(),
                                   {{QPalette::Window, BG}, {QPalette::WindowText, text_colour}}));
}

void apply_status_look(QLabel* status) {
    status->setPalette(with_colours(
        status->palette(), {{QPalette::Window, STATUS_BG}, {QPalette::WindowText, FG_DIM}}));
    status->setAutoFillBackground(true);
    status->setContentsMargins(8, 0, 8, 0);
    // A framed label adds an indent of its own; the margins are the whole of it.
    status->setIndent(0);
}

void apply_entry_look(QLineEdit* entry) {
    entry->setPalette(
        with_colours(entry->palette(), {{QPalette::Base, FIELD_BG}, {QPalette::Text, FG}}));
}

void show_entry_unusable(QLineEdit* entry, bool unusable) {
    entry->setPalette(with_colours(entry->palette(), {{QPalette::Text, unusable ? WARN_FG : FG}}));
}

void apply_text_box_look(QPlainTextEdit* box) {
    box->setFrameShape(QFrame::NoFrame);
    box->setPalette(
        with_colours(box->palette(), {{QPalette::Base, FIELD_BG}, {QPalette::Text, FG}}));
}

QFont heading_font() {
    QFont f(segoe_ui_or_default(), 9);
    f.setBold(true);
    return f;
}
QFont loading_note_font() {
    return QFont(segoe_ui_or_default(), 8);
}

namespace {

// A number entry: a line edit of its own, not the one inside an editable combo box.
bool is_entry(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) &&
           !qobject_cast<const QComboBox*>(widget->parentWidget());
}

// The flat look over the built-in style. Fusion draws a read-only combo box as a raised
// button, lightening its colour; here its panel is the field colour, flat, like the field
// of an editable one. A number entry is a flat field whose one-pixel edge is the field
// colour, or the focus ring while it has the focus, so its text never moves.
class FlatStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelButtonCommand && qobject_cast<const QComboBox*>(widget)) {
            painter->fillRect(option->rect, option->palette.base());
            return;
        }
        if (element == PE_PanelLineEdit && is_entry(widget)) {
            painter->fillRect(option->rect, option->palette.base());
            if (option->state & State_HasFocus)
                draw_focus_ring(*painter, option->rect);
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
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_DefaultFrameWidth && is_entry(widget))
            return 1;
        // Qt's text cursor inverts the field; TextCursors draws one in the text colour.
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_LineEditContents && is_entry(widget)) {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            const int edge = frame ? frame->lineWidth : 0;
            return option->rect.adjusted(edge, edge, -edge, -edge);
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_LineEdit && is_entry(widget)) {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            const int edge = frame ? frame->lineWidth : 0;
            return size + QSize(2 * edge, 2 * edge);
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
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
    if (dynamic_cast<FlatStyle*>(QApplication::style()))
        return;
    // Without Fusion the proxy wraps the application's own style.
    QApplication::setStyle(new FlatStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

void apply_combo_look(QComboBox* box) {
    QPalette p = box->palette();
    const QColor field(FIELD_BG), text(FG);
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window, QPalette::AlternateBase})
        p.setColor(role, field);
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(role, text);
    p.setColor(QPalette::Highlight, QColor(SELECT_BG));
    p.setColor(QPalette::HighlightedText, QColor(SELECT_FG));
    box->setPalette(p);
}

// The style sizes each box around its text; the text part is the wanted number of "0"
// characters, the font's average digit.
void set_width_chars(QLineEdit* entry, int chars) {
    entry->ensurePolished();
    QStyleOptionFrame opt;
    opt.initFrom(entry);
    opt.rect = entry->contentsRect();
    opt.lineWidth = entry->hasFrame()
                        ? entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, entry)
                        : 0;
    opt.state |= QStyle::State_Sunken;
    const QFontMetrics fm(entry->font());
    const QMargins text = entry->textMargins();
    const QMargins around = entry->contentsMargins();
    // Where the font's advances have fractions (Windows), a run of digits is wider than
    // that many rounded single advances; the wider of the two is room for all of them.
    const int digits = std::max(
        fm.horizontalAdvance(QLatin1Char('0')) * chars,
        int(std::ceil(QFontMetricsF(entry->font()).horizontalAdvance(QString(chars, u'0')))));
    int content = digits + 2 * LINE_EDIT_TEXT_GAP + text.left() + text.right() + around.left() +
                  around.right();
#ifdef Q_OS_WIN
    // Measured under Qt for Windows: one pixel fewer and the entry scrolls its last digit
    // into view, cutting off the first.
    content += 1;
#endif
    const int width =
        entry->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(content, fm.height()), entry)
            .width();
    entry->setFixedWidth(width);
}

void set_width_chars(QComboBox* box, int chars) {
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
        box->style()
            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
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
