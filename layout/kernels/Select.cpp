// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Chooses the kernels: once, on first use, the fastest kind this build has
// and this processor runs; UseKernels may change that later.
#include <array>
#include <atomic>

#include "kernels/Kernels.h"

namespace layout {
namespace {

// Holds one atomic pointer to the kernel table in use: Active reads it on each call and UseKernels
// replaces it. Fastest, UseKernels and RunnableKernels go through KernelsRunnable, which wants
// both a table in the kind's row and a processor that passes the check, so a null table is not put
// in use.
struct Kind {
    KernelKind kind;
    std::string_view name;
    const kernels::KernelTable* table;  // nullptr when this build lacks the kind
};

// Narrowest first.
constexpr std::array<Kind, 3> kKinds = {{
    {KernelKind::Scalar, "scalar", &kernels::kScalarKernels},
#ifdef LAYOUT_HAVE_AVX2
    {KernelKind::Avx2, "avx2", &kernels::kAvx2Kernels},
#else
    {KernelKind::Avx2, "avx2", nullptr},
#endif
#ifdef LAYOUT_HAVE_AVX512
    {KernelKind::Avx512, "avx512", &kernels::kAvx512Kernels},
#else
    {KernelKind::Avx512, "avx512", nullptr},
#endif
}};

// The enum value is the row index, so kKinds must keep the enumerators' order and a row even for a
// kind that is not built.
const Kind& Of(KernelKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

bool ProcessorRuns(KernelKind kind) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    switch (kind) {
        case KernelKind::Scalar: return true;
        case KernelKind::Avx2: return __builtin_cpu_supports("avx2");
        case KernelKind::Avx512:
            // BMI2 is asked for as well because the AVX-512 kernels call _pdep_u64.
            return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                   __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    }
    return false;
#else
    return kind == KernelKind::Scalar;
#endif
}

const kernels::KernelTable* Fastest() {
    const kernels::KernelTable* best = nullptr;
    // A later runnable row replaces an earlier one, so the order of kKinds decides. The scalar row
    // has a table and runs everywhere, which keeps the result from being null.
    for (const Kind& k : kKinds)
        if (KernelsRunnable(k.kind)) best = k.table;
    return best;
}

std::atomic<const kernels::KernelTable*>& Current() {
    // Built on the first call, so even a caller in another file's static initialiser finds it set.
    static std::atomic<const kernels::KernelTable*> current{Fastest()};
    return current;
}

}  // namespace

std::string_view KernelName(KernelKind kind) { return Of(kind).name; }

std::optional<KernelKind> KernelKindNamed(std::string_view name) {
    for (const Kind& k : kKinds)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

bool KernelsBuilt(KernelKind kind) { return Of(kind).table != nullptr; }

bool KernelsRunnable(KernelKind kind) { return KernelsBuilt(kind) && ProcessorRuns(kind); }

std::vector<KernelKind> RunnableKernels() {
    std::vector<KernelKind> kinds;
    for (const Kind& k : kKinds)
        if (KernelsRunnable(k.kind)) kinds.push_back(k.kind);
    return kinds;
}

bool UseKernels(std::optional<KernelKind> kind) {
    // A refused kind leaves the current table in place; nullopt passes and goes back to the
    // fastest.
    if (kind && !KernelsRunnable(*kind)) return false;
    // Relaxed order is enough: the pointer leads to constant tables, and no other data is
    // published with it.
    Current().store(kind ? Of(*kind).table : Fastest(), std::memory_order_relaxed);
    return true;
}

KernelKind ActiveKernels() { return kernels::Active().kind; }

const kernels::KernelTable& kernels::Active() { return *Current().load(std::memory_order_relaxed); }

}  // namespace layout
