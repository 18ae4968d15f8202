// Program start: the printing availability, the settings record, then the one window.
#include <QApplication>

#include "main_window.h"
#include "settings_file.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // Whether Windows printing is available is decided here, once, before anything else.
    posquill::PrintHooks hooks;

    const std::filesystem::path home = posquill::home_dir();
    posquill::Settings settings = posquill::load_settings(posquill::settings_file(home));

    posquill::MainWindow window(settings, home, std::move(hooks));
    window.show();
    return app.exec();
}
