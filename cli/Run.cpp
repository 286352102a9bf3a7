// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "cli/Run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "layout/AutoLayout.h"
#include "layout/ConvertLayout.h"
#include "layout/Kernels.h"
#include "typing/Engine.h"
#include "typing/Replay.h"

namespace cli {
namespace {

using layout::ConversionDirection;
using layout::TextEncoding;

// The one contract the pump drives, whatever the mode: Append converts a
// chunk and holds back what it cannot decide yet; Finish ends a text.
class Converter {
public:
    virtual ~Converter() = default;
    virtual void Append(std::string_view chunk, std::string& out) = 0;
    virtual void Finish(std::string& out) = 0;
};

template <typename Layout>
class ConverterOf final : public Converter {
public:
    template <typename... Args>
    explicit ConverterOf(Args... args) : converter_(args...) {}
    void Append(std::string_view chunk, std::string& out) override { converter_.Append(chunk, out); }
    void Finish(std::string& out) override { converter_.Finish(out); }

private:
    Layout converter_;
};

// --as-typed: each whole line is typed through the input method's engine;
// a line's text is held until its line break (or the end of the input).
class AsTypedConverter final : public Converter {
public:
    void Append(std::string_view chunk, std::string& out) override {
        for (std::size_t lineBreak; (lineBreak = chunk.find('\n')) != std::string_view::npos;) {
            line_.append(chunk.substr(0, lineBreak));
            // A CRLF line ends with its Enter as an LF one does.
            const bool crlf = !line_.empty() && line_.back() == '\r';
            if (crlf) line_.pop_back();
            out += typing::ReplayLine(engine_, line_);
            out += crlf ? "\r\n" : "\n";
            line_.clear();
            chunk.remove_prefix(lineBreak + 1);
        }
        line_.append(chunk);
    }
    void Finish(std::string& out) override {
        if (!line_.empty()) out += typing::ReplayLine(engine_, line_);
        line_.clear();
    }

private:
    typing::Engine engine_;
    std::string line_;
};

// The one place where a mode becomes a conversion.
std::unique_ptr<Converter> ConverterFor(Mode mode, TextEncoding encoding) {
    switch (mode) {
        case Mode::LatinToCyrillic:
            return std::make_unique<ConverterOf<layout::LayoutConverter>>(ConversionDirection::LatinToCyrillic,
                                                                          encoding);
        case Mode::CyrillicToLatin:
            return std::make_unique<ConverterOf<layout::LayoutConverter>>(ConversionDirection::CyrillicToLatin,
                                                                          encoding);
        case Mode::Auto: return std::make_unique<ConverterOf<layout::AutoLayoutConverter>>(encoding);
        case Mode::AsTyped: return std::make_unique<AsTypedConverter>();
    }
    return nullptr;
}

// Applies TAVRIMO_FORCE_KERNELS for the length of a run; empty when the
// value cannot be honoured, with why in `error`.
class ForcedKernels {
public:
    ForcedKernels(const std::optional<std::string>& value, std::string& error) {
        if (!value || value->empty()) return;
        const std::string what = std::string(kForceKernelsVariable) + "=" + *value + ": ";
        const std::optional<layout::KernelKind> kind = layout::KernelKindNamed(*value);
        if (!kind) {
            error = what + "unknown kernels; use scalar, avx2 or avx512";
        } else if (!layout::KernelsBuilt(*kind)) {
            error = what + "this build has no " + *value + " kernels";
        } else if (!layout::UseKernels(*kind)) {
            error = what + "this processor cannot run the " + *value + " kernels";
        } else {
            forced_ = true;
        }
    }
    ~ForcedKernels() {
        if (forced_) layout::UseKernels(std::nullopt);
    }
    ForcedKernels(const ForcedKernels&) = delete;
    ForcedKernels& operator=(const ForcedKernels&) = delete;

private:
    bool forced_ = false;
};

// A file's name as a message gives it.
std::string FileLabel(std::string_view name) {
    return name == "-" ? std::string("standard input") : Printable(name);
}

void ReportWriteError(std::ostream& err, int error) {
    if (error == EPIPE) return;  // the reader has gone; nothing to tell anyone
    err << kMessagePrefix << "error writing standard output: " << std::strerror(error) << '\n';
}

enum class Outcome { Done, ReadFailed, WriteFailed };

// Reads `input` to its end in chunks, converting each into `output`. The
// buffers live across inputs, so that after the first chunk nothing is
// allocated.
class Pump {
public:
    explicit Pump(std::unique_ptr<Converter> convert) : convert_(std::move(convert)) {}

    Outcome Run(Input& input, Output& output, int& error) {
        char* const area = ReadArea();
        for (;;) {
            const std::ptrdiff_t n = input.Read(area, kChunkSize, error);
            out_.clear();
            // A read error still converts what came before it, the bytes
            // held back included, so nothing read is lost.
            if (n > 0) convert_->Append(std::string_view(area, static_cast<std::size_t>(n)), out_);
            else convert_->Finish(out_);  // and ready for the next input
            if (!out_.empty() && !output.Write(out_, error)) return Outcome::WriteFailed;
            if (n <= 0) return n < 0 ? Outcome::ReadFailed : Outcome::Done;
        }
    }

private:
    static constexpr std::size_t kPage = 4096;

    // Where chunks are read to: on a page boundary, which the system copies
    // to markedly faster.
    char* ReadArea() {
        if (buffer_.empty()) buffer_.resize(kChunkSize + kPage);
        const auto first = reinterpret_cast<std::uintptr_t>(buffer_.data());
        return reinterpret_cast<char*>((first + kPage - 1) & ~std::uintptr_t{kPage - 1});
    }

    std::unique_ptr<Converter> convert_;
    std::vector<char> buffer_;
    std::string out_;
};

// Writes a whole text such as --help; returns the exit status.
int WriteText(std::string_view text, Output& out, std::ostream& err) {
    int error = 0;
    if (out.Write(text, error) && out.Flush(error)) return kExitOk;
    ReportWriteError(err, error);
    return kExitFileError;
}

}  // namespace

int Run(const std::vector<std::string>& args, Input& in, Output& out, std::ostream& err,
        const Environment& env) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        err << kMessagePrefix << parsed.error << '\n'
            << "Try '" << kProgramName << " --help' for more information.\n";
        return kExitUsageError;
    }
    const Options& options = parsed.options;
    if (options.help) return WriteText(HelpText(), out, err);
    if (options.version) return WriteText(VersionText(), out, err);

    std::string kernels_error;
    const ForcedKernels forced(env.forceKernels, kernels_error);
    if (!kernels_error.empty()) {
        err << kMessagePrefix << kernels_error << '\n';
        return kExitUsageError;
    }

    const std::vector<std::string> stdin_only{"-"};
    const std::vector<std::string>& files = options.files.empty() ? stdin_only : options.files;
    const std::optional<FileId> output_file = out.RegularFile();
    Pump pump(ConverterFor(options.mode, options.encoding));
    int status = kExitOk;
    for (const std::string& name : files) {
        std::unique_ptr<FdInput> opened;
        Input* input = &in;
        int error = 0;
        if (name != "-") {
            opened = FdInput::Open(name, error);
            if (!opened) {
                err << kMessagePrefix << FileLabel(name) << ": " << std::strerror(error) << '\n';
                status = kExitFileError;
                continue;
            }
            input = opened.get();
        }
        // Appending a file to itself would never reach its end.
        if (output_file && input->UnreadRegularFile() == output_file) {
            err << kMessagePrefix << FileLabel(name) << ": input file is output file\n";
            status = kExitFileError;
            continue;
        }
        switch (pump.Run(*input, out, error)) {
            case Outcome::Done: break;
            case Outcome::ReadFailed:
                err << kMessagePrefix << FileLabel(name) << ": " << std::strerror(error) << '\n';
                status = kExitFileError;
                break;
            case Outcome::WriteFailed:
                ReportWriteError(err, error);
                return kExitFileError;
        }
    }
    int error = 0;
    if (!out.Flush(error)) {
        ReportWriteError(err, error);
        return kExitFileError;
    }
    return status;
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        const Environment& env) {
    StreamInput input(in);
    StreamOutput output(out);
    return Run(args, input, output, err, env);
}

}  // namespace cli
