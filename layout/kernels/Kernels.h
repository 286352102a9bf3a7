// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Inside the conversion library: one instruction set's kernels, and the one
// table through which the library calls the kind in use.
#pragma once

#include <cstddef>

#include "layout/Kernels.h"

namespace layout::kernels {

// Each function converts the n bytes at `in`, all of them but where said.
struct KernelTable {
    KernelKind kind;
    // Windows-1251, one direction each: n bytes to n bytes at `out`.
    void (*keyTo1251)(const unsigned char* in, std::size_t n, char* out);
    void (*cp1251ToKey)(const unsigned char* in, std::size_t n, char* out);
    // UTF-8 under LatinToCyrillic; `out` needs Utf8Room(in, n) bytes.
    // Returns the bytes written.
    std::size_t (*latinToCyrillicUtf8)(const unsigned char* in, std::size_t n, char* out);
    // UTF-8 under CyrillicToLatin. Writes at most n bytes from `out` on and
    // advances `out` past them; returns the bytes consumed, which are all n
    // but for a sequence at the end that more input may complete, unless
    // `last` is set.
    std::size_t (*cyrillicToLatinUtf8)(const unsigned char* in, std::size_t n, bool last, char*& out);
};

// One per kernel file; the vector ones exist only where the build has them
// (LAYOUT_HAVE_AVX2, LAYOUT_HAVE_AVX512).
extern const KernelTable kScalarKernels;
extern const KernelTable kAvx2Kernels;
extern const KernelTable kAvx512Kernels;

// The table in use: the fastest this processor runs, until UseKernels.
const KernelTable& Active();

}  // namespace layout::kernels
