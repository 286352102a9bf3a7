// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Throughput of every conversion path, beside two references measured in the
// same run: memcpy of the same bytes (the ceiling) and a literal scan of the
// table's rows for each character (the plainest way to do the job).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "layout/ConvertLayout.h"
#include "layout/LayoutTable.h"

namespace {

using layout::ConversionDirection;
using layout::TextEncoding;

enum Kind { kLatin, kCyrillic, kMixed };
enum Enc { k1251, kUtf8, kUtf16 };

const std::string kRussian =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. "
    "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства. "
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр! № 42, 3.14 — 2026 год.\n";

std::string Repeat(const std::string& unit, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    s.resize(bytes);
    return s;
}

// UTF-8 sample of the given kind, about `bytes` long (cut at a character).
std::string Sample(Kind kind, std::size_t bytes) {
    const std::string latin =
        layout::ConvertLayout(kRussian, ConversionDirection::CyrillicToLatin, TextEncoding::Utf8);
    std::string unit = kind == kLatin ? latin : kind == kCyrillic ? kRussian : latin + kRussian;
    std::string s = Repeat(unit, bytes);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    return s;
}

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) { out.push_back(b); i += 1; }
        else if (b < 0xE0) { out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F))); i += 2; }
        else { out.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F))); i += 3; }
    }
    return out;
}

std::string To1251(const std::u16string& u) {
    std::string out;
    for (char16_t c : u) {
        unsigned char b = c < 0x80 ? static_cast<unsigned char>(c)
                        : c >= 0x410 && c <= 0x44F ? static_cast<unsigned char>(0xC0 + (c - 0x410))
                        : c == 0x401 ? 0xA8 : c == 0x451 ? 0xB8 : c == 0x2116 ? 0xB9 : '?';
        out.push_back(static_cast<char>(b));
    }
    return out;
}

void BM_ConvertLayout(benchmark::State& state) {
    const auto enc = static_cast<Enc>(state.range(0));
    const auto kind = static_cast<Kind>(state.range(1));
    const auto size = static_cast<std::size_t>(state.range(2));
    const auto dir = static_cast<ConversionDirection>(state.range(3));
    const std::string utf8 = Sample(kind, size);
    const std::u16string utf16 = ToUtf16(utf8);
    const std::string cp1251 = To1251(utf16);
    std::size_t bytes = 0;
    std::string out;
    for (auto _ : state) {
        if (enc == kUtf16) {
            auto converted = layout::ConvertLayout(utf16, dir);
            benchmark::DoNotOptimize(converted.data());
            bytes += utf16.size() * 2;
        } else {
            // Into one buffer kept from round to round, as a filter does: a
            // fresh result of tens of megabytes would time the page faults of
            // its allocation instead (bench/README.md).
            const std::string& in = enc == kUtf8 ? utf8 : cp1251;
            out.clear();
            layout::AppendConvertedLayout(in, dir, enc == kUtf8 ? TextEncoding::Utf8 : TextEncoding::Windows1251,
                                          /*last=*/true, out);
            benchmark::DoNotOptimize(out.data());
            bytes += in.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Outside the timed loop: the conversion did real work.
    if (kind != kMixed && enc == kUtf8 && layout::ConvertLayout(utf8, dir, TextEncoding::Utf8) == utf8)
        state.SkipWithError("conversion changed nothing");
}

void BM_Memcpy(benchmark::State& state) {
    const std::string in(static_cast<std::size_t>(state.range(0)), 'x');
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Each character compared with row 1, row 2, ... until one matches.
void BM_RowScanReference(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string in = To1251(ToUtf16(Sample(kLatin, size)));
    for (auto _ : state) {
        std::string out = in;
        for (char& c : out) {
            for (const auto& row : layout::LayoutTable) {
                if (static_cast<unsigned char>(c) == row.key) {
                    c = static_cast<char>(row.cp1251);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

constexpr int64_t k64K = 64 << 10, k16M = 16 << 20;

void Args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"enc", "text", "bytes", "dir"});
    for (int enc : {k1251, kUtf8, kUtf16})
        for (int kind : {kLatin, kCyrillic, kMixed})
            for (int64_t size : {k64K, k16M})
                for (int dir : {0, 1})
                    b->Args({enc, kind, size, dir});
}

}  // namespace

BENCHMARK(BM_ConvertLayout)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(k64K)->Arg(k16M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowScanReference)->Arg(k64K)->Arg(k16M)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
