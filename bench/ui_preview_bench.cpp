// The previews of the URL dialog and of the Export dialog on a document holding one long run
// without break opportunities (a hexadecimal string), on Qt's offscreen platform: the time from
// setting the text to a painted dialog. Reference: each preview is shown in under 1 s; measured on
// this machine before, the URL dialog took over 120 s for a 1 MB string and each format toggle of
// the Export dialog 13-47 s for a 400 KB document. --url-kb=N and --export-kb=N change the sizes.
#include "files/export_dialog.h"
#include "files/open_url_dialog.h"
#include "json/value.h"
#include "json/writer.h"
#include "net/http_server.h"
#include "ui_bench_env.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace morvane;

namespace {

std::string hex_run(std::size_t bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string s(bytes, '0');
    unsigned x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = kHex[(x >> 16) & 15];
    }
    return s;
}

double settle(QWidget& widget, QElapsedTimer& t) {
    widget.repaint();
    QApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    morvane::bench::UiBenchEnvironment env;
    QApplication app(argc, argv);
    std::size_t url_kb = 1024;
    std::size_t export_kb = 400;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--url-kb=", 9) == 0) {
            url_kb = std::strtoul(argv[i] + 9, nullptr, 10);
        } else if (std::strncmp(argv[i], "--export-kb=", 12) == 0) {
            export_kb = std::strtoul(argv[i] + 12, nullptr, 10);
        }
    }

    {
        morvane::json::Object object;
        object.set("h", morvane::json::Value(hex_run(url_kb * 1024)));
        const auto body = std::make_shared<const std::string>(
            morvane::json::write(morvane::json::Value(std::move(object))));
        morvane::net::HttpServer server(
            [body](const morvane::net::ServerRequest&) {
                return morvane::net::ServerResponse{200, {{"Content-Type", "application/json"}}, body};
            },
            nullptr);
        server.start(0);
        OpenUrlDialog dialog(true);
        dialog.show();
        QApplication::processEvents();
        dialog.scheme_combo->setCurrentIndex(1);
        dialog.url_edit->setText(QStringLiteral("127.0.0.1:%1/doc.json").arg(server.port()));
        QElapsedTimer t;
        t.start();
        dialog.load_url();
        const double seconds = settle(dialog, t);
        std::printf(
            "URL dialog preview, %zu KB string        %8.2f s   reference: under 1 s (before: over 120 s)\n",
            url_kb, seconds);
        std::fflush(stdout);
    }
    {
        morvane::json::Object object;
        object.set("h", morvane::json::Value(hex_run(export_kb * 1024)));
        ExportDialog dialog(morvane::json::Value(std::move(object)), [] {});
        dialog.show();
        QApplication::processEvents();
        for (QRadioButton* radio : {dialog.yaml_radio, dialog.xml_radio, dialog.csv_radio, dialog.cson_radio,
                                    dialog.toml_radio, dialog.json_radio}) {
            QElapsedTimer t;
            t.start();
            radio->setChecked(true);
            const double seconds = settle(dialog, t);
            std::printf(
                "Export preview, %zu KB string, %-5s      %8.2f s   reference: under 1 s (before: 13-47 s)\n",
                export_kb, radio->text().toUtf8().constData(), seconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
