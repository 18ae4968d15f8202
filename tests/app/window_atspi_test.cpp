// What a Linux screen reader finds: the window's accessibility tree as the AT-SPI bus
// carries it, read over D-Bus from the running window (needs an X display, a session bus and
// at-spi2-core; QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

namespace {

// AT-SPI's state bits.
constexpr int STATE_FOCUSABLE = 11;
// AT-SPI sends the state as an array of 32-bit words. The `has` helper in walk finds the word by
// `bit / 32` and the shift by `bit % 32`, so bit 25 is word 0, shift 25, and bit 11 is word 0,
// shift 11.
constexpr int STATE_SHOWING = 25;

// One accessible object as read over the bus. walk appends these in depth-first order, and dump
// uses depth to indent them.
struct Node {
    QString role;
    QString name;
    QString description;
    QStringList labelled_by;
    bool focusable = false;
    bool showing = false;
    bool in_combo = false; // a part of a combo box: its list, its items, its text field
    int depth = 0;
};

// Used both as the interface of direct calls and as the interface argument to Properties.Get.
const QString ACCESSIBLE = QStringLiteral("org.a11y.atspi.Accessible");

// A call answered while the event loop runs: the window answers it from this very thread.
QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message) {
    // A blocking call cannot be used here because the window answers on this same thread's event
    // loop. Waiting with qWaitFor keeps that loop running. The bus itself gives up after 10
    // seconds.
    QDBusPendingCall pending = bus.asyncCall(message, 10000);
    QDBusPendingCallWatcher watcher(pending);
    // The local wait of 15 seconds is longer than the bus timeout of 10 seconds. The error built
    // here carries the member name, so a failure shows which call hung.
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 15000))
        return QDBusMessage::createError(QStringLiteral("posquill.Timeout"), message.member());
    // An error reply is returned unchanged. Callers read only its first argument through first().
    return pending.reply();
}

// Builds a method call to one object and runs it through call, so every request keeps the event
// loop turning.
QDBusMessage ask(const QDBusConnection& bus, const QString& service, const QString& path,
                 const QString& interface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    return call(bus, m);
}

// A reply with no arguments gives an empty QVariant. The conversions chained after it then yield
// empty values instead of reading past the list.
QVariant first(const QDBusMessage& reply) {
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().constFirst();
}

// Properties.Get wraps the value in a QDBusVariant, which is unwrapped before converting. A value
// that is not a string becomes an empty string.
QString property(const QDBusConnection& bus, const QString& service, const QString& path,
                 const char* name) {
    const QDBusMessage r =
        ask(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {ACCESSIBLE, QString::fromLatin1(name)});
    return qvariant_cast<QDBusVariant>(first(r)).variant().toString();
}

// (service, path) pairs, as GetChildren and relations give them.
QList<QPair<QString, QString>> references(const QDBusArgument& arg) {
    // Reads an array of (so) structures: each gives a bus name and an object path.
    QList<QPair<QString, QString>> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out << qMakePair(service, path.path());
    }
    arg.endArray();
    return out;
}

// Visits in preorder: each node is appended before its children. One node costs several round
// trips: role, name, description, state, relations and children.
void walk(const QDBusConnection& bus, const QString& service, const QString& path, int depth,
          bool in_combo, QList<Node>& out) {
    Node n;
    n.depth = depth;
    n.in_combo = in_combo;
    n.role = first(ask(bus, service, path, ACCESSIBLE, QStringLiteral("GetRoleName"))).toString();
    n.name = property(bus, service, path, "Name");
    n.description = property(bus, service, path, "Description");
    const QVariant state = first(ask(bus, service, path, ACCESSIBLE, QStringLiteral("GetState")));
    // GetState answers with an array of unsigned words (au).
    const auto bits = qdbus_cast<QList<uint>>(state);
    auto has = [&bits](int bit) {
        // A word missing from a short array counts as an unset bit instead of indexing past the
        // end.
        return bits.size() > bit / 32 && (bits[bit / 32] >> (bit % 32)) & 1u;
    };
    n.focusable = has(STATE_FOCUSABLE);
    n.showing = has(STATE_SHOWING);
    // Relations: a(ua(so)); type 2 is "labelled by".
    const QDBusArgument rel = qvariant_cast<QDBusArgument>(
        first(ask(bus, service, path, ACCESSIBLE, QStringLiteral("GetRelationSet"))));
    // Each relation entry is a structure holding a uint type and an array of references.
    // references consumes that inner array before the structure is closed.
    rel.beginArray();
    while (!rel.atEnd()) {
        uint type = 0;
        rel.beginStructure();
        rel >> type;
        const auto targets = references(rel);
        rel.endStructure();
        // Only "labelled by" targets are kept. Each one costs another call to read the label's
        // Name.
        if (type == 2)
            for (const auto& [s, p] : targets)
                n.labelled_by << property(bus, s, p, "Name");
    }
    rel.endArray();
    // Appended before recursing, so tree_ lists a parent ahead of its descendants.
    out << n;
    const auto children = references(qvariant_cast<QDBusArgument>(
        first(ask(bus, service, path, ACCESSIBLE, QStringLiteral("GetChildren")))));
    for (const auto& [s, p] : children)
        walk(bus, s, p, depth + 1, in_combo || n.role == QStringLiteral("combo box"), out);
}

// One line per node, indented two spaces per level, so depth 2 gives four spaces. It also shows
// the node's labels, whether it is focusable, and its description.
QString dump(const QList<Node>& nodes) {
    QString text;
    for (const Node& n : nodes) {
        text += QString(n.depth * 2, QLatin1Char(' ')) + QStringLiteral("[") + n.role +
                QStringLiteral("] \"") + n.name + QLatin1Char('"');
        if (!n.labelled_by.isEmpty())
            text += QStringLiteral(" labelled by \"") +
                    n.labelled_by.join(QStringLiteral("\", \"")) + QLatin1Char('"');
        if (n.focusable)
            text += QStringLiteral(" (focusable)");
        if (!n.description.isEmpty())
            text += QStringLiteral(" - ") + n.description;
        text += QLatin1Char('\n');
    }
    return text;
}

// A global, because installUpdateHandler takes a plain function with no context to carry a list.
QList<QPair<QAccessible::Event, QObject*>> sent_events;
void record_event(QAccessibleEvent* event) {
    // Only the event's type and object are kept, not the event itself.
    sent_events << qMakePair(event->type(), event->object());
}

} // namespace

class WindowAtspiTest : public WindowTestBase {
    Q_OBJECT

    QList<Node> tree_;

  private slots:
    // A desktop session starts the accessibility bus; here asking for its address does.
    void initTestCase() {
        const QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY2(session.isConnected(), "no session bus");
        // GetAddress on org.a11y.Bus returns the accessibility bus address; an empty answer means
        // no such bus is running.
        QVERIFY2(
            !first(ask(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")))
                 .toString()
                 .isEmpty(),
            "no accessibility bus (at-spi2-core)");
    }
    void init() {
        QVERIFY(start_fresh());
        settings_ = DEFAULTS();
        // One printer, so the printer box shows a value.
        fake_.printers = {"HL-L2370DW"};
        QVERIFY(open_window(true, true));
        // The bridge turns on once it has reached the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }
    void cleanup() { QVERIFY(close_window()); }

    void theTreeNamesEveryControl() {
        const QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY2(session.isConnected(), "no session bus");
        const QString address =
            first(ask(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")))
                .toString();
        QVERIFY2(!address.isEmpty(), "no accessibility bus (at-spi2-core)");
        // A separate named connection to the accessibility bus. It is closed by the same name once
        // the walk is done.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
        QVERIFY(bus.isConnected());

        // The window's own connection: the other one of this process.
        QString app;
        const QStringList names =
            first(ask(bus, QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")))
                .toStringList();
        for (const QString& name : names) {
            // Only unique names (starting with ':') are considered, and the probe's own connection
            // is skipped. If several connections match the process id, the last one seen wins.
            if (!name.startsWith(QLatin1Char(':')) || name == bus.baseService())
                continue;
            const QVariant pid = first(ask(bus, QStringLiteral("org.freedesktop.DBus"),
                                           QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"),
                                           QStringLiteral("GetConnectionUnixProcessID"), {name}));
            if (pid.toLongLong() == QCoreApplication::applicationPid())
                app = name;
        }
        QVERIFY2(!app.isEmpty(), "the window is not on the accessibility bus");
        // AT-SPI roots an application's tree at this fixed path.
        walk(bus, app, QStringLiteral("/org/a11y/atspi/accessible/root"), 0, false, tree_);
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));

        const QString text = dump(tree_);
        // The tree is printed on every run for inspection. Setting POSQUILL_ATSPI_DUMP also writes
        // it to the named file.
        qInfo().noquote() << "\n" << text;
        if (const QByteArray file = qgetenv("POSQUILL_ATSPI_DUMP"); !file.isEmpty()) {
            QFile out(QString::fromLocal8Bit(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }

        // Every control the keyboard reaches has a name of its own; the text field of an
        // editable box, where the focus sits while typing, has one too.
        QSet<QString> seen;
        int focusable = 0;
        for (const Node& n : tree_) {
            if (n.in_combo && n.role == QStringLiteral("text"))
                QVERIFY2(!n.name.isEmpty(), "an editable box's text field has no name");
            // Only nodes that are focusable, showing and outside a combo box are counted, matching
            // the 13 controls the in-process focus test finds.
            if (!n.focusable || !n.showing || n.in_combo)
                continue;
            ++focusable;
            QVERIFY2(!n.name.isEmpty(), qPrintable(n.role));
            QVERIFY2(!seen.contains(n.name), qPrintable(n.name));
            seen << n.name;
        }
        QCOMPARE(focusable, 13);

        // Returns the first node whose role and name both match. The pointer stays valid only
        // while tree_ is unchanged.
        auto find = [this](const QString& role, const QString& name) -> const Node* {
            for (const Node& n : tree_)
                if (n.role == role && n.name == name)
                    return &n;
            return nullptr;
        };
        QVERIFY(find(QStringLiteral("frame"), QStringLiteral("Brindlewick - Posquill v1.1")));
        for (const char* name :
             {"Return address (From)", "To address", "From size in points", "From X in inches",
              "From Y in inches", "To size in points", "To X in inches", "To Y in inches"})
            QVERIFY2(find(QStringLiteral("text"), QString::fromLatin1(name)), name);
        // Dereferenced without a check because the loop above has already required this node.
        const Node* size = find(QStringLiteral("text"), QStringLiteral("To size in points"));
        QCOMPARE(size->labelled_by, QStringList{QStringLiteral("Size (pt):")});
        for (const char* name : {"Save Settings", "PRINT ENVELOPE"})
            QVERIFY2(find(QStringLiteral("push button"), QString::fromLatin1(name)), name);
        // Linux names a combo box by its current value, here the default envelope size.
        const Node* envelope =
            find(QStringLiteral("combo box"), QStringLiteral("#10 (9.5 x 4.125)"));
        QVERIFY(envelope);
        QCOMPARE(envelope->labelled_by, QStringList{QStringLiteral("Envelope:")});
        const Node* preview = find(QStringLiteral("graphic"), QStringLiteral("Preview"));
        QVERIFY(preview);
        QVERIFY2(preview->description.startsWith(QStringLiteral("Envelope #10 (9.5 x 4.125).")),
                 qPrintable(preview->description));
        bool status = false;
        // The status bar is matched by its current text.
        for (const Node& n : tree_)
            status = status || (n.role == QStringLiteral("status bar") &&
                                n.name == w_->var(Var::status).get());
        QVERIFY(status);
    }

    // A save and a print each tell a screen reader that the status line changed.
    void theStatusLineAnnouncesItsChanges() {
        auto* status = w_->findChild<QLabel*>(QStringLiteral("status"));
        // The previous handler is kept and restored after the clicks, so the bridge receives
        // events again.
        const auto previous = QAccessible::installUpdateHandler(record_event);
        // Cleared first so the count covers only the two clicks below.
        sent_events.clear();
        QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("save_button")),
                          Qt::LeftButton);
        QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("print_button")),
                          Qt::LeftButton);
        QAccessible::installUpdateHandler(previous);
        QCOMPARE(w_->var(Var::status).get(), QStringLiteral("Sent to printer: HL-L2370DW"));
        // Exactly two name changes on the status label: one from the save and one from the print.
        QCOMPARE(
            sent_events.count(qMakePair(QAccessible::NameChanged, static_cast<QObject*>(status))),
            2);
    }
};

QTEST_MAIN(WindowAtspiTest)
#include "window_atspi_test.moc"
