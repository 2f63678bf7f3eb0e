// Converting a 10 MB XML, YAML and CSV file (generated, deterministic) into a document value, each
// beside its reader's own bare parse of the same text in the same run:
//   XML   xml_to_json      vs  QXmlStreamReader reading every token and doing nothing with it
//   YAML  yaml_to_json     vs  libyaml's yaml_parser_parse over every event
//   CSV   csv_to_json      vs  a bare quote-aware split of the text into rows of field strings
// The goal is each conversion within 2x its bare parse. Every figure is the best of several runs
// (the machine is shared); --mb=N changes the size, --runs=N the number of runs.
#include "formats/convert.h"

#include <yaml.h>
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kWords[] = {"alpha", "beta",  "gamma", "delta", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                              "north", "south", "river", "stone", "light",       "ember"};

std::string words(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) {
            s += ' ';
        }
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

std::string make_xml(std::size_t bytes) {
    std::mt19937 rng(1);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    for (int id = 1; s.size() < bytes; ++id) {
        s += "  <item id=\"" + std::to_string(id) + "\" kind=\"" + kWords[rng() % 4] + "\">\n";
        s += "    <name>" + words(rng, 2) + "</name>\n";
        s += "    <price>" + std::to_string(rng() % 10000) + "." + std::to_string(rng() % 100) + "</price>\n";
        s += "    <tags><tag>" + words(rng, 1) + "</tag><tag>" + words(rng, 1) + "</tag></tags>\n";
        s += "    <note>" + words(rng, 6) + " &amp; more</note>\n";
        s += "    <empty/>\n  </item>\n";
    }
    return s + "</catalog>\n";
}

std::string make_yaml(std::size_t bytes) {
    std::mt19937 rng(2);
    std::string s;
    for (int id = 1; s.size() < bytes; ++id) {
        s += "- id: " + std::to_string(id) + "\n";
        s += "  name: " + words(rng, 2) + "\n";
        s += "  price: " + std::to_string(rng() % 10000) + "." + std::to_string(rng() % 100) + "\n";
        s += std::string("  active: ") + (rng() % 2 ? "yes" : "no") + "\n";
        s +=
            "  tags: [" + words(rng, 1) + ", " + words(rng, 1) + ", 0x" + std::to_string(rng() % 999) + "]\n";
        s += "  note: \"" + words(rng, 6) + "\"\n";
        s += "  extra: ~\n";
    }
    return s;
}

std::string make_csv(std::size_t bytes) {
    std::mt19937 rng(3);
    std::string s = "id,name,price,active,note,city\n";
    for (int id = 1; s.size() < bytes; ++id) {
        s += std::to_string(id) + "," + words(rng, 2) + "," + std::to_string(rng() % 10000) + "." +
             std::to_string(rng() % 100) + "," + (rng() % 2 ? "yes" : "no") + ",\"" + words(rng, 4) + ", " +
             words(rng, 2) + "\"," + words(rng, 1) + "\n";
    }
    return s;
}

std::size_t bare_xml(std::string_view text) {
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    reader.addData(QString());
    reader.addData(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    std::size_t tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return reader.hasError() ? 0 : tokens;
}

std::size_t bare_yaml(std::string_view text) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::size_t events = 0;
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            events = 0;
            break;
        }
        const bool done = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
        if (done) {
            break;
        }
    }
    yaml_parser_delete(&parser);
    return events;
}

// The bare split of the rows: each record cut at the delimiters outside quotes (quotes left in,
// nothing else decoded), every field kept as a string, every row kept, as the pieces a split gives
// (the XML and YAML readers likewise hand over their texts). With keep_strings false only the field
// boundaries are found (views into the text), which is printed for information.
std::size_t bare_csv(std::string_view text, bool keep_strings) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string_view> fields;
    std::size_t total = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        fields.clear();
        std::size_t start = i;
        bool quoted = false;
        for (; i < n; ++i) {
            const char c = text[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == ',') {
                fields.push_back(text.substr(start, i - start));
                start = i + 1;
            } else if (!quoted && c == '\n') {
                break;
            }
        }
        fields.push_back(text.substr(start, i - start));
        total += fields.size();
        if (keep_strings) {
            rows.emplace_back(fields.begin(), fields.end());
        }
        ++i;
    }
    return total;
}

double best_ms(int runs, const std::function<bool()>& work) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 10;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mb=", 5) == 0) {
            mb = static_cast<std::size_t>(std::atoi(argv[i] + 5));
        } else if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(1, std::atoi(argv[i] + 7));
        }
    }
    const std::size_t bytes = mb << 20;
    struct Format {
        const char* name;
        std::string text;
        const char* reference;
        std::function<bool(std::string_view)> convert;
        std::function<bool(std::string_view)> bare;
    };
    Format formats[] = {
        {"XML", make_xml(bytes), "QXmlStreamReader token walk",
         [](std::string_view t) { return morvane::formats::xml_to_json(t).ok(); },
         [](std::string_view t) { return bare_xml(t) > 0; }},
        {"YAML", make_yaml(bytes), "libyaml event parse",
         [](std::string_view t) { return morvane::formats::yaml_to_json(t).ok(); },
         [](std::string_view t) { return bare_yaml(t) > 0; }},
        {"CSV", make_csv(bytes), "bare split into rows of field strings",
         [](std::string_view t) { return morvane::formats::csv_to_json(t).ok(); },
         [](std::string_view t) { return bare_csv(t, true) > 0; }},
    };
    std::printf("%-5s %8s  %12s  %12s  %6s  %s\n", "", "MB", "convert ms", "bare ms", "ratio",
                "goal <= 2.00 (reference)");
    bool all_met = true;
    for (Format& f : formats) {
        const double size_mb = static_cast<double>(f.text.size()) / (1 << 20);
        const double bare = best_ms(runs, [&] { return f.bare(f.text); });
        const double convert = best_ms(runs, [&] { return f.convert(f.text); });
        const double ratio = convert / bare;
        all_met = all_met && ratio <= 2.0;
        std::printf("%-5s %8.1f  %12.1f  %12.1f  %6.2f  %s (%s)\n", f.name, size_mb, convert, bare, ratio,
                    ratio <= 2.0 ? "met" : "NOT met", f.reference);
    }
    const Format& csv = formats[2];
    const double scan = best_ms(runs, [&] { return bare_csv(csv.text, false) > 0; });
    std::printf("(for information: finding the CSV field boundaries alone, no strings made, takes %.1f ms)\n",
                scan);
    return all_met ? 0 : 1;
}
