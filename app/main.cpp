// Program start: the printing availability, the settings record, then the one window.
#include <memory>

#include <QApplication>

#include "main_window.h"
#include "print_job.h"
#include "printers.h"
#include "settings_file.h"
#include "system_print_api.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // Whether Windows printing is available is decided here, once; the spooler lives as
    // long as the window that prints through it.
    const std::unique_ptr<posquill::PrintApi> spooler = posquill::make_system_print_api();
    posquill::PrintHooks hooks;
    hooks.have_win32 = spooler != nullptr;
    if (spooler) {
        hooks.get_printers = [&spooler] { return posquill::get_printers(spooler.get()); };
        hooks.print = [&spooler](const posquill::Block& block, const posquill::Envelope& env,
                                 const std::string& printer) {
            return posquill::print_job(*spooler, block, env, printer);
        };
    }

    const std::filesystem::path home = posquill::home_dir();
    posquill::Settings settings = posquill::load_settings(posquill::settings_file(home));

    posquill::MainWindow window(settings, home, std::move(hooks));
    window.show();
    return app.exec();
}
