// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Throughput and peak memory of the automatic mode, streaming 64 MiB of
// mixed text in 64 KiB reads as a filter would, beside two references
// measured in the same run: the fixed-direction conversion of the same
// reads (ConvertLayout's streaming form) and memcpy of them.
//
// The text cycles through the development set's inputs (garbled and correct
// Russian and English, and mixed lines), so the process never holds 64 MiB;
// peak_rss_MiB is the process's peak resident memory after the run, the
// language models and this text pool included.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "layout/AutoLayout.h"
#include "layout/ConvertLayout.h"

namespace {

using layout::TextEncoding;

constexpr std::size_t kTotal = 64u << 20;
constexpr std::size_t kRead = 64u << 10;

std::string Utf8Pool() {
    std::string pool;
    for (const char* name : {"ru-garbled", "en-garbled", "ru-clean", "en-clean", "mixed"}) {
        std::ifstream in(std::string(TAVRIMO_DEVSET) + "/" + name + ".in", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        pool += s.str();
    }
    return pool;
}

// The pool in Windows-1251, lines with characters the code page lacks left out.
std::string Cp1251Pool(const std::string& utf8) {
    std::string out, line;
    bool ok = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = b;
        std::size_t len = 1;
        if (b >= 0xE0) { cp = ((b & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu); len = 3; }
        else if (b >= 0xC0) { cp = ((b & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu); len = 2; }
        i += len;
        if (cp < 0x80) line.push_back(static_cast<char>(cp));
        else if (cp >= 0x410 && cp <= 0x44F) line.push_back(static_cast<char>(0xC0 + (cp - 0x410)));
        else if (cp == 0x401) line.push_back(static_cast<char>(0xA8));
        else if (cp == 0x451) line.push_back(static_cast<char>(0xB8));
        else ok = false;
        if (cp == '\n') {
            if (ok) out += line;
            line.clear();
            ok = true;
        }
    }
    return out;
}

const std::string& Pool(TextEncoding enc) {
    static const std::string utf8 = Utf8Pool();
    static const std::string cp1251 = Cp1251Pool(utf8);
    return enc == TextEncoding::Utf8 ? utf8 : cp1251;
}

// Calls `read` with consecutive 64 KiB reads of the pool, wrapping round,
// until 64 MiB have gone by.
template <typename Read>
void ForEachRead(const std::string& pool, Read read) {
    for (std::size_t done = 0, at = 0; done < kTotal; done += kRead) {
        if (at + kRead > pool.size()) at = 0;
        read(std::string_view(pool).substr(at, kRead));
        at += kRead;
    }
}

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_AutoConvertLayout(benchmark::State& state) {
    const auto enc = static_cast<TextEncoding>(state.range(0));
    const std::string& pool = Pool(enc);
    for (auto _ : state) {
        layout::AutoLayoutConverter converter(enc);
        std::string out;
        ForEachRead(pool, [&](std::string_view read) {
            converter.Append(read, out);
            benchmark::DoNotOptimize(out.data());
            out.clear();
        });
        converter.Finish(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    // Outside the timed loop: the pool has words to repair and they are repaired.
    const std::string first = pool.substr(0, pool.find('\n') + 1);
    const bool changed = layout::AutoConvertLayout(first, enc) != first;
    if (!changed) state.SkipWithError("the automatic mode changed nothing");
}

void BM_ConvertLayoutReference(benchmark::State& state) {
    const auto enc = static_cast<TextEncoding>(state.range(0));
    const std::string& pool = Pool(enc);
    for (auto _ : state) {
        std::string out;
        ForEachRead(pool, [&](std::string_view read) {
            layout::AppendConvertedLayout(read, layout::ConversionDirection::LatinToCyrillic, enc, true, out);
            benchmark::DoNotOptimize(out.data());
            out.clear();
        });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
}

void BM_MemcpyReference(benchmark::State& state) {
    const std::string& pool = Pool(TextEncoding::Utf8);
    std::string out(kRead, '\0');
    for (auto _ : state) {
        ForEachRead(pool, [&](std::string_view read) {
            std::memcpy(out.data(), read.data(), read.size());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
}

void Encodings(benchmark::internal::Benchmark* b) {
    b->ArgName("enc");
    b->Arg(static_cast<int>(TextEncoding::Utf8));
    b->Arg(static_cast<int>(TextEncoding::Windows1251));
}

}  // namespace

BENCHMARK(BM_AutoConvertLayout)->Apply(Encodings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertLayoutReference)->Apply(Encodings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
