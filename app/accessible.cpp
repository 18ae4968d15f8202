// Accessible roles for the widgets whose class says nothing to a screen reader.
#include "accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace posquill {

namespace {

// A status bar whose name is the text it shows.
class StatusLineAccessible : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* role_factory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (key == QLatin1String("posquill::MainWindow"))
        return new QAccessibleWidget(w, QAccessible::Window);
    if (key == QLatin1String("posquill::PreviewCanvas"))
        return new QAccessibleWidget(w, QAccessible::Graphic);
    if (key == QLatin1String("posquill::StatusLine"))
        return new StatusLineAccessible(w);
    return nullptr;
}

} // namespace

void name_control(QWidget* control, QLabel* label, const QString& name) {
    control->setAccessibleName(name);
    // While typing in an editable box the focus is on its text field, which a screen
    // reader then names.
    if (auto* box = qobject_cast<QComboBox*>(control); box && box->lineEdit())
        box->lineEdit()->setAccessibleName(name);
    if (label)
        label->setBuddy(control);
}

void install_accessible_roles() {
    static const bool installed = [] {
        QAccessible::installFactory(role_factory);
        return true;
    }();
    (void)installed;
}

} // namespace posquill
