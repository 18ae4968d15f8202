// The real window printing through CUPS: cups_window.sh starts a private server with the
// queues named in POSQUILL_TEST_QUEUES (in CUPS's order) and checks the job afterwards; here
// the printer box, PRINT ENVELOPE, the status line and the error dialog are driven and read
// as a user meets them. Error dialogs are real message boxes, closed as they open.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "main_window.h"
#include "page_pdf.h"
#include "print_system.h"
#include "settings_file.h"

using namespace posquill;

class CupsWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<PageRenderer> pages_ = make_pdf_page_renderer();
    Settings settings_ = DEFAULTS();

    std::unique_ptr<MainWindow> open(const SystemPrinting& printing) {
        auto w = std::make_unique<MainWindow>(
            settings_, std::filesystem::path(home_.path().toStdString()),
            PrintHooks{printing.system.get(), printing.unavailable});
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }
    static QComboBox* printer_box(MainWindow& w) {
        return w.findChild<QComboBox*>(QStringLiteral("cb_printer"));
    }
    static QString status(MainWindow& w) {
        return w.findChild<QLabel*>(QStringLiteral("status"))->text();
    }
    // Presses PRINT ENVELOPE; the texts of the error dialogs it showed, each closed.
    static QStringList press_print(MainWindow& w) {
        QStringList shown;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start();
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("print_button")),
                          Qt::LeftButton);
        return shown;
    }

  private slots:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // The queues in CUPS's order, the default-printer rule on them, a picked queue printed
    // on; then a queue removed after start fails with one dialog.
    void printsOnThePickedQueue() {
        const QStringList queues =
            qEnvironmentVariable("POSQUILL_TEST_QUEUES").split(u' ', Qt::SkipEmptyParts);
        const QString picked = qEnvironmentVariable("POSQUILL_TEST_PICK");
        const QString removed = qEnvironmentVariable("POSQUILL_TEST_REMOVE");
        QVERIFY(queues.size() >= 2 && queues.contains(picked) && queues.contains(removed));
        const SystemPrinting printing = make_system_printing(pages_.get());
        QVERIFY2(printing.system, printing.unavailable.c_str());
        auto w = open(printing);
        QVERIFY(w);
        QComboBox* box = printer_box(*w);
        QStringList listed;
        for (int i = 0; i < box->count(); ++i)
            listed << box->itemText(i);
        QCOMPARE(listed, queues);
        QCOMPARE(box->currentText(), qEnvironmentVariable("POSQUILL_TEST_DEFAULT"));

        box->setCurrentIndex(box->findText(picked));
        QCOMPARE(press_print(*w), QStringList());
        QCOMPARE(status(*w), QStringLiteral("Sent to printer: ") + picked);

        QCOMPARE(QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), removed}), 0);
        box->setCurrentIndex(box->findText(removed));
        const QStringList shown = press_print(*w);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0], QStringLiteral("Print failed:\nThe printer ") + removed +
                               QStringLiteral(" does not exist on the CUPS print server ") +
                               qEnvironmentVariable("CUPS_SERVER") + QStringLiteral("."));
        QCOMPARE(status(*w), QStringLiteral("Sent to printer: ") + picked);
    }

    // Without Brother or L2370 queues the box starts on CUPS's default destination (the
    // user's lpoptions default, else the server's), not the list's first name; an lpoptions
    // instance does not list its queue twice.
    void startsOnTheDefaultDestination() {
        const SystemPrinting printing = make_system_printing(pages_.get());
        QVERIFY(printing.system);
        auto w = open(printing);
        QVERIFY(w);
        QStringList listed;
        for (int i = 0; i < printer_box(*w)->count(); ++i)
            listed << printer_box(*w)->itemText(i);
        QCOMPARE(listed, qEnvironmentVariable("POSQUILL_TEST_QUEUES").split(QLatin1Char(' ')));
        QCOMPARE(printer_box(*w)->currentText(), qEnvironmentVariable("POSQUILL_TEST_DEFAULT"));
    }

    // A server that takes the connection and never answers: the window shows within the
    // list's own wait, the list empty, and the status line says why; a name can be typed.
    void aSilentServerDoesNotHoldTheWindowBack() {
        QElapsedTimer clock;
        clock.start();
        const SystemPrinting printing = make_system_printing(pages_.get());
        QVERIFY(printing.system);
        auto w = open(printing);
        QVERIFY(w);
        const qint64 shown_ms = clock.elapsed();
        qInfo("the window showed %lld ms after start with a silent server", shown_ms);
        QVERIFY2(shown_ms < 10000, "the window waited on the silent server without end");
        QCOMPARE(printer_box(*w)->count(), 0);
        QCOMPARE(status(*w), QStringLiteral("The printer list could not be read: the CUPS print "
                                            "server ") +
                                 qEnvironmentVariable("CUPS_SERVER") +
                                 QStringLiteral(" stopped answering."));
        QVERIFY(printer_box(*w)->isEditable());
    }

    // No server: the list is empty and PRINT ENVELOPE says printing is not available.
    void withoutAServerPrintingIsNotAvailable() {
        const SystemPrinting printing = make_system_printing(pages_.get());
        QVERIFY(!printing.system);
        auto w = open(printing);
        QVERIFY(w);
        QCOMPARE(printer_box(*w)->count(), 0);
        const QString before = status(*w);
        QCOMPARE(press_print(*w), QStringList{QStringLiteral(
                                      "Printing is not available: no CUPS print server answers.")});
        QCOMPARE(status(*w), before);
    }
};

QTEST_MAIN(CupsWindowTest)
#include "cups_window_test.moc"
