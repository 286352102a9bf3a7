// libFuzzer target for the automatic mode: no crash on any bytes in either
// encoding, pieces give the one-shot result, the report covers the input
// word by word, and undoing every converted word gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "layout/AutoLayout.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 16;
    const auto enc = data[0] & 0x80 ? layout::TextEncoding::Windows1251 : layout::TextEncoding::Utf8;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<layout::AutoWordDecision> decisions;
    const std::string whole = layout::AutoConvertLayout(text, enc, decisions);

    layout::AutoLayoutConverter converter(enc);
    std::string pieces;
    for (std::size_t at = 0; at < text.size(); at += step) converter.Append(text.substr(at, step), pieces);
    converter.Finish(pieces);
    Check(pieces == whole);

    std::string undone;
    std::size_t in = 0, out = 0;
    for (const auto& d : decisions) {
        Check(d.inputOffset >= in && d.outputOffset >= out);
        Check(text.substr(in, d.inputOffset - in) == std::string_view(whole).substr(out, d.outputOffset - out));
        undone += text.substr(in, d.inputOffset + d.inputLength - in);
        if (d.choice != layout::AutoChoice::Converted)
            Check(text.substr(d.inputOffset, d.inputLength) ==
                  std::string_view(whole).substr(d.outputOffset, d.outputLength));
        in = d.inputOffset + d.inputLength;
        out = d.outputOffset + d.outputLength;
    }
    Check(text.substr(in) == std::string_view(whole).substr(out));
    undone += text.substr(in);
    Check(undone == text);
    return 0;
}
