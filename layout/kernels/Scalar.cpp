// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The byte-at-a-time kernels: on every processor, and the reference the
// vector kernels are tested against.
#include "kernels/Common.h"

namespace layout::kernels {
namespace {

void KeyTo1251(const unsigned char* in, std::size_t n, char* out) { Convert1251Bytes(in, n, chars::kKeyTo1251, out); }
void Cp1251ToKey(const unsigned char* in, std::size_t n, char* out) { Convert1251Bytes(in, n, chars::k1251ToKey, out); }

}  // namespace

const KernelTable kScalarKernels = {KernelKind::Scalar, KeyTo1251, Cp1251ToKey, LatinToCyrillicBytes,
                                    CyrillicToLatinBytes};

}  // namespace layout::kernels
