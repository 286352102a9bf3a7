// Inside the conversion library: which vector kernels it runs. Not part of
// the public interface; tests use it to run every kind of kernel on one
// machine.
#pragma once

namespace layout::detail {

enum class VectorKernels {
    None,    // byte at a time only
    Avx2,    // x86-64 with AVX2
    Avx512,  // x86-64 with AVX-512 BW, VBMI and VBMI2
};

// The widest kind this processor can run.
VectorKernels AvailableVectorKernels();

// Runs no kernels wider than `limit` from now on (the default is no limit);
// returns the limit before. Never makes a kind run that the processor lacks.
VectorKernels LimitVectorKernels(VectorKernels limit);

}  // namespace layout::detail
