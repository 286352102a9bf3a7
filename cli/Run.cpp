#include "cli/Run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "layout/AutoLayout.h"
#include "layout/ConvertLayout.h"

namespace cli {
namespace {

using layout::ConversionDirection;
using layout::TextEncoding;

// Converts text that arrives in chunks: appends the conversion of `chunk` to
// `out` and returns how many trailing bytes of it were left for the next
// call, which gets them in front of its chunk. With `last`, none are left.
using ChunkConverter = std::function<std::size_t(std::string_view chunk, bool last, std::string& out)>;

// The one place where a mode becomes a conversion. Empty for a mode this
// build cannot do yet.
ChunkConverter ConverterFor(Mode mode, TextEncoding encoding) {
    const auto fixed = [encoding](ConversionDirection direction) -> ChunkConverter {
        return [direction, encoding](std::string_view chunk, bool last, std::string& out) {
            return layout::AppendConvertedLayout(chunk, direction, encoding, last, out);
        };
    };
    switch (mode) {
        case Mode::LatinToCyrillic: return fixed(ConversionDirection::LatinToCyrillic);
        case Mode::CyrillicToLatin: return fixed(ConversionDirection::CyrillicToLatin);
        case Mode::Auto: {
            // The converter holds back the words it has not decided yet
            // itself, so nothing is left over for the pump to carry.
            auto converter = std::make_shared<layout::AutoLayoutConverter>(encoding);
            return [converter](std::string_view chunk, bool last, std::string& out) -> std::size_t {
                converter->Append(chunk, out);
                if (last) converter->Finish(out);  // and ready for the next file
                return 0;
            };
        }
    }
    return {};
}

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
    explicit Pump(ChunkConverter convert) : convert_(std::move(convert)) {}

    Outcome Run(Input& input, Output& output, int& error) {
        carry_.clear();
        for (;;) {
            char* const area = ReadArea(carry_.size());
            char* const start = area - carry_.size();
            std::memcpy(start, carry_.data(), carry_.size());
            const std::ptrdiff_t n = input.Read(area, kChunkSize, error);
            // A read error still converts what came before it, the bytes
            // held back included, so nothing read is lost.
            const bool last = n <= 0;
            const std::size_t have = carry_.size() + (n > 0 ? static_cast<std::size_t>(n) : 0);
            out_.clear();
            const std::size_t left = convert_(std::string_view(start, have), last, out_);
            if (!out_.empty() && !output.Write(out_, error)) return Outcome::WriteFailed;
            if (last) return n < 0 ? Outcome::ReadFailed : Outcome::Done;
            carry_.assign(start + (have - left), left);
        }
    }

private:
    static constexpr std::size_t kPage = 4096;

    // Where the next chunk is read to: on a page boundary, which the system
    // copies to markedly faster, with room for `front` held-back bytes
    // before it.
    char* ReadArea(std::size_t front) {
        const std::size_t room = std::max<std::size_t>(1, (front + kPage - 1) / kPage) * kPage;
        if (buffer_.size() < room + kChunkSize + kPage) buffer_.resize(room + kChunkSize + kPage);
        const auto first = reinterpret_cast<std::uintptr_t>(buffer_.data()) + room;
        return reinterpret_cast<char*>((first + kPage - 1) & ~std::uintptr_t{kPage - 1});
    }

    ChunkConverter convert_;
    std::vector<char> buffer_;
    std::string carry_;  // bytes the converter held back for the next chunk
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

int Run(const std::vector<std::string>& args, Input& in, Output& out, std::ostream& err) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        err << kMessagePrefix << parsed.error << '\n'
            << "Try '" << kProgramName << " --help' for more information.\n";
        return kExitUsageError;
    }
    const Options& options = parsed.options;
    if (options.help) return WriteText(HelpText(), out, err);
    if (options.version) return WriteText(VersionText(), out, err);

    ChunkConverter convert = ConverterFor(options.mode, options.encoding);

    const std::vector<std::string> stdin_only{"-"};
    const std::vector<std::string>& files = options.files.empty() ? stdin_only : options.files;
    const std::optional<FileId> output_file = out.RegularFile();
    Pump pump(std::move(convert));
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

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    StreamInput input(in);
    StreamOutput output(out);
    return Run(args, input, output, err);
}

}  // namespace cli
