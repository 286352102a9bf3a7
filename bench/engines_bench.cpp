// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What the engines' guard costs per key: the same lines typed into a field
// with surrounding text, once straight into the core (BM_CoreKey, the
// reference) and once through engines::Session, which runs each call on the
// guard's worker thread and waits for it (BM_SessionKey). Each reports the
// median and the 99th percentile per key press (p50_us, p99_us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Guard.h"
#include "Session.h"
#include "typing/Engine.h"
#include "typing/Replay.h"

namespace {

// Mixed lines as a person types them: Russian on US keys, English, both.
const std::vector<std::vector<typing::Stroke>>& Lines() {
    static const std::vector<std::vector<typing::Stroke>> lines = [] {
        std::vector<std::vector<typing::Stroke>> all;
        for (const char* line : {"привет, как дела? я сегодня купил новый iPhone и пришел домой",
                                 "the meeting is moved to Friday, see you there",
                                 "ok, завтра в 10:30 у входа, не опаздывай"}) {
            all.push_back(typing::StrokesOfLine(line));
        }
        return all;
    }();
    return lines;
}

double Percentile(std::vector<double>& v, double p) {
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

// Types every line into a fresh field through `press`, timing each press;
// the field's text goes back through `report` before each key.
template <typename FocusIn, typename Report, typename Press>
void TypeLines(benchmark::State& state, FocusIn focusIn, Report report, Press press) {
    std::vector<double> micros;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const auto& line : Lines()) {
            typing::FakeField field;
            focusIn(field.Describe());
            for (const typing::Stroke& stroke : line) {
                report(field.Text());
                const auto start = std::chrono::steady_clock::now();
                typing::Actions actions = press(stroke.key);
                micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                                     .count());
                field.Apply(actions, stroke.key, stroke.passText);
                benchmark::DoNotOptimize(actions);
                ++keys;
            }
        }
    }
    state.counters["p50_us"] = Percentile(micros, 0.50);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.SetItemsProcessed(static_cast<std::int64_t>(keys));
}

void BM_CoreKey(benchmark::State& state) {
    typing::Engine engine;
    TypeLines(
        state, [&](const typing::Field& f) { engine.FocusIn(f); },
        [&](const std::string& text) { engine.SurroundingText(text, text.size()); },
        [&](const typing::Key& key) { return engine.KeyPressed(key); });
}
BENCHMARK(BM_CoreKey);

void BM_SessionKey(benchmark::State& state) {
    engines::Guard guard(std::chrono::milliseconds(300));
    engines::Session session(guard, typing::Settings{});
    std::uint32_t id = 0;
    TypeLines(
        state, [&](const typing::Field& f) { session.FocusIn(f); },
        [&](const std::string& text) { session.SurroundingText(text, text.size()); },
        [&](const typing::Key& key) { return session.KeyPressed(key, ++id); });
}
BENCHMARK(BM_SessionKey);

}  // namespace

BENCHMARK_MAIN();
