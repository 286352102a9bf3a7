// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Reads text on standard input and writes it repaired by the automatic mode,
// for the scoring script (eval/score.py). With --explain, writes one line a
// word instead: the choice, the evidence in nats and the word before and after.
// Settings may be overridden for tuning: --switch=5 --return=4 --language=2 ...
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
    bool explain = false;
    auto encoding = layout::TextEncoding::Utf8;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const float value = eq == std::string::npos ? 0.0f : std::strtof(arg.c_str() + eq + 1, nullptr);
        if (name == "--explain") explain = true;
        else if (name == "--cp1251") encoding = layout::TextEncoding::Windows1251;
        else if (name == "--switch") settings.switchCost = value;
        else if (name == "--return") settings.returnCost = value;
        else if (name == "--language") settings.languageCost = value;
        else if (name == "--line-start") settings.lineStartCost = value;
        else if (name == "--bias") settings.convertBias = value;
        else if (name == "--keep-edges") settings.keepEdgesCost = value;
        else if (name == "--code") settings.codeShapeCost = value;
        else if (name == "--keep-letters") settings.keepLettersCost = value;
        else if (name == "--margin") settings.margin = value;
        else {
            std::cerr << "tavrimo-eval: unknown option " << arg << "\n";
            return 2;
        }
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
