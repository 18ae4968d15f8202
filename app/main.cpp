// Program start: the printing availability, the settings record, then the one window.
#include <QApplication>

#include "main_window.h"
#include "page_pdf.h"
#include "print_system.h"
#include "settings_file.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // Which printing this system has is decided here, once: the Windows spooler, a CUPS
    // server that answers, or none. It lives as long as the window that prints through it.
    const auto pages = posquill::make_pdf_page_renderer();
    posquill::SystemPrinting printing = posquill::make_system_printing(pages.get());
    posquill::PrintHooks hooks{printing.system.get(), printing.unavailable};

    posquill::SettingsPlace place = posquill::settings_place(posquill::home_dir());
    posquill::Settings settings = posquill::load_settings(place.read_file);

    posquill::MainWindow window(settings, std::move(place), std::move(hooks));
    window.show();
    return app.exec();
}
