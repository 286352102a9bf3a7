// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Reads text on standard input and writes it repaired by the automatic mode,
// for the scoring script (eval/score.py). With --explain, writes one line a
// word instead: the choice, the evidence in nats and the word before and after.
// Any setting of layout::kAutoSettings may be overridden for tuning
// (--switch=5 --known-word=4 ...); --settings prints them all, one a line:
// the option, its value and what it weighs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "layout/AutoLayout.h"

int main(int argc, char** argv) {
    layout::AutoLayoutSettings settings;
    bool explain = false, printSettings = false;
    auto encoding = layout::TextEncoding::Utf8;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (name == "--explain") {
            explain = true;
            continue;
        }
        if (name == "--cp1251") {
            encoding = layout::TextEncoding::Windows1251;
            continue;
        }
        if (name == "--settings") {
            printSettings = true;
            continue;
        }
        const auto* row = std::find_if(std::begin(layout::kAutoSettings), std::end(layout::kAutoSettings),
                                       [&](const layout::AutoSetting& s) { return name == std::string("--") + s.option; });
        char* end = nullptr;
        const float value = eq == std::string::npos ? 0.0f : std::strtof(arg.c_str() + eq + 1, &end);
        if (row == std::end(layout::kAutoSettings) || eq == std::string::npos || end == arg.c_str() + eq + 1 || *end) {
            std::cerr << "tavrimo-eval: unknown option or no number in " << arg << " (--settings lists them)\n";
            return 2;
        }
        settings.*(row->field) = value;
    }
    if (printSettings) {
        for (const layout::AutoSetting& s : layout::kAutoSettings)
            std::printf("--%s=%g\t%s\n", s.option, static_cast<double>(settings.*(s.field)), s.weighs);
        return 0;
    }
    const std::string text(std::istreambuf_iterator<char>(std::cin), {});
    std::vector<layout::AutoWordDecision> decisions;
    const std::string out = layout::AutoConvertLayout(text, encoding, decisions, settings);
    if (!explain) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    for (const auto& d : decisions) {
        const char* choice = d.choice == layout::AutoChoice::Converted ? "converted"
                             : d.choice == layout::AutoChoice::AsTyped ? "as-typed"
                                                                       : "no-other";
        std::printf("%-9s %8.2f  %s -> %s\n", choice, static_cast<double>(d.evidence),
                    text.substr(d.inputOffset, d.inputLength).c_str(),
                    out.substr(d.outputOffset, d.outputLength).c_str());
    }
    return 0;
}
