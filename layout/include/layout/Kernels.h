// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Which kernels the conversion runs. The library converts with vector
// kernels where the processor has the instructions for them (AVX2 or
// AVX-512 on x86-64) and byte at a time elsewhere; every kind gives exactly
// the same result. It picks the fastest kind on first use; a program may
// force another, so that every kind can be tested and measured on one
// machine.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace layout {

enum class KernelKind {
    Scalar,  // byte at a time, everywhere
    Avx2,    // x86-64 with AVX2
    Avx512,  // x86-64 with AVX-512 BW, VBMI and VBMI2
};

// "scalar", "avx2", "avx512", and back; nullopt for any other name.
std::string_view KernelName(KernelKind kind);
std::optional<KernelKind> KernelKindNamed(std::string_view name);

// Whether this build has the kind, and whether it can run it: built, and the
// processor has the instructions.
bool KernelsBuilt(KernelKind kind);
bool KernelsRunnable(KernelKind kind);

// Every kind that can run here, Scalar first.
std::vector<KernelKind> RunnableKernels();

// Makes every conversion run `kind` from now on; nullopt for the fastest.
// Returns false and changes nothing when the kind cannot run here.
bool UseKernels(std::optional<KernelKind> kind);

// The kind conversions run now.
KernelKind ActiveKernels();

}  // namespace layout
