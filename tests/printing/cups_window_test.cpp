// The real window printing through CUPS: cups_window.sh starts a private server with the
// queues named in POSQUILL_TEST_QUEUES (in CUPS's order) and checks the job afterwards; here
// the printer box, PRINT ENVELOPE, the status line and the error dialog are driven and read
// as a user meets them. Error dialogs are real message boxes, closed as they open.
#include <QApplication>
#include <QComboBox>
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
                               QStringLiteral(" does not exist on the CUPS print server."));
        QCOMPARE(status(*w), QStringLiteral("Sent to printer: ") + picked);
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
