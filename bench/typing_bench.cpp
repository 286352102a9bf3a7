// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Correction as you type: the engine's time per key event and per word
// decision, and its resident memory, beside a reference measured in the
// same run: the repair key's whole-line decision (AutoConvertLayout) of the
// same lines.
//
// The text is the tuning part of the everyday set, every line typed as the
// user's keys gave it (typing/Replay.h) into a field with surrounding text.
// BM_KeyEvent times every key press on its own and reports the median and
// the 99th percentile per key (p50_us, p99_us); BM_WordDecision the
// left-context decision of each word as it ends; BM_RepairKeyLine the
// reference. BM_EngineMemory makes 1000 engines, each with a field and a
// typed line, and reports the process's resident memory (rss_MiB, the
// language model included) and what each engine adds to it
// (per_engine_KiB): the model is shared, not copied per input context.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "layout/AutoLayout.h"
#include "layout/TypedWord.h"
#include "typing/Engine.h"
#include "typing/Replay.h"

namespace {

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const char* name : {"ru-chat", "en-chat", "partial", "short", "clean"}) {
        std::ifstream in(std::string(TAVRIMO_EVERYDAY_TUNE) + "/" + name + ".in");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

const std::vector<std::string>& TheLines() {
    static const std::vector<std::string> lines = Lines();
    return lines;
}

// Each line's strokes, then Enter.
const std::vector<std::vector<typing::Stroke>>& TheStrokes() {
    static const std::vector<std::vector<typing::Stroke>> strokes = [] {
        std::vector<std::vector<typing::Stroke>> all;
        for (const std::string& line : TheLines()) {
            all.push_back(typing::StrokesOfLine(line));
            all.back().push_back({typing::KeyFromName(typing::NamedKey::Enter), std::nullopt, "\n"});
        }
        return all;
    }();
    return strokes;
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

void BM_KeyEvent(benchmark::State& state) {
    typing::Engine engine;
    std::vector<double> micros;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const auto& line : TheStrokes()) {
            typing::FakeField field;
            engine.FocusIn(field.Describe());
            for (const typing::Stroke& s : line) {
                if (s.userLayout && engine.CurrentLayout() != *s.userLayout) engine.SetLayout(*s.userLayout);
                engine.SurroundingText(field.Text(), field.Text().size());
                const auto t0 = std::chrono::steady_clock::now();
                typing::Actions actions = engine.KeyPressed(s.key);
                const auto t1 = std::chrono::steady_clock::now();
                micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                field.Apply(actions, s.key, s.passText);
                ++keys;
            }
            benchmark::DoNotOptimize(field.Text().data());
        }
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = Percentile(micros, 0.50);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
}
BENCHMARK(BM_KeyEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

// The decision of each word of each line as it ends, with the words before it.
void BM_WordDecision(benchmark::State& state) {
    struct Ended {
        std::string context, word;
    };
    std::vector<Ended> ended;
    for (const std::string& line : TheLines())
        for (std::size_t end = line.find(' '); ; end = line.find(' ', end + 1)) {
            const std::size_t stop = std::min(end, line.size());
            const std::size_t start = line.rfind(' ', stop == 0 ? 0 : stop - 1);
            const std::size_t from = start == std::string::npos || start >= stop ? 0 : start + 1;
            ended.push_back({line.substr(0, from), line.substr(from, stop - from)});
            if (end == std::string::npos) break;
        }
    std::size_t words = 0;
    for (auto _ : state)
        for (const Ended& e : ended) {
            benchmark::DoNotOptimize(layout::DecideTypedWords(e.context, e.word, false).repaired.data());
            ++words;
        }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WordDecision)->Unit(benchmark::kMillisecond);

// The reference: the repair key's decision of every whole line at once.
void BM_RepairKeyLine(benchmark::State& state) {
    std::size_t lines = 0;
    for (auto _ : state)
        for (const std::string& line : TheLines()) {
            benchmark::DoNotOptimize(layout::AutoConvertLayout(line, layout::TextEncoding::Utf8).data());
            ++lines;
        }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RepairKeyLine)->Unit(benchmark::kMillisecond);

double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_EngineMemory(benchmark::State& state) {
    constexpr std::size_t kEngines = 1000;
    // One engine first, so the model is paged in before the count.
    typing::Engine first;
    typing::ReplayLine(first, "ghbdtn vbh");
    for (auto _ : state) {
        const double before = ResidentKiB();
        std::vector<std::unique_ptr<typing::Engine>> engines;
        std::vector<typing::FakeField> fields(kEngines);
        for (std::size_t i = 0; i < kEngines; ++i) {
            engines.push_back(std::make_unique<typing::Engine>());
            engines.back()->FocusIn(fields[i].Describe());
            for (const typing::Stroke& s : TheStrokes()[i % TheStrokes().size()]) fields[i].Type(*engines.back(), s);
        }
        state.counters["one_engine_rss_MiB"] = before / 1024.0;
        state.counters["rss_MiB"] = ResidentKiB() / 1024.0;
        state.counters["per_engine_KiB"] = (ResidentKiB() - before) / kEngines;
    }
}
BENCHMARK(BM_EngineMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
