// QR symbols through libqrencode, drawn as plain SVG text.
#include "certificate/qr_code.hpp"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vorn {
namespace {

constexpr int kQuietZone = 4;
constexpr int kMinimumPicture = 102;

struct QrCodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<QrMatrix> encode_qr(std::string_view text) {
  std::unique_ptr<QRcode, QrCodeFree> code;
  if (text.find('\0') == std::string_view::npos) {
    const std::string terminated(text);
    // Version 0 asks for the smallest version; the 8-bit hint lets the encoder split the
    // text into numeric, alphanumeric and byte segments; case is kept.
    code.reset(QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  } else {
    // A NUL would cut the C string short: encode the whole text as bytes instead.
    code.reset(QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                                 QR_ECLEVEL_M));
  }
  if (!code) return std::nullopt;
  QrMatrix matrix;
  matrix.size = code->width;
  matrix.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
  for (std::size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
  return matrix;
}

std::string qr_svg(const QrMatrix& matrix) {
  const int span = matrix.size + 2 * kQuietZone;
  const int module = std::max(1, (kMinimumPicture + span - 1) / span);
  const std::string w = std::to_string(module * span);
  const std::string s = std::to_string(module);

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  svg += "<svg class=\"qr-svg\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" +
         w + "\" viewBox=\"0 0 " + w + " " + w + "\" shape-rendering=\"crispEdges\">";
  svg += "<path d=\"M0 0h" + w + "v" + w + "H0z\" fill=\"#ffffff\"/>";
  svg += "<path fill=\"#0f172a\" d=\"";
  const std::string piece_tail = "h" + s + "v" + s + "h-" + s + "z";
  for (int row = 0; row < matrix.size; ++row) {
    for (int column = 0; column < matrix.size; ++column) {
      if (!matrix.is_dark(row, column)) continue;
      svg += "M" + std::to_string((column + kQuietZone) * module) + " " + std::to_string((row + kQuietZone) * module);
      svg += piece_tail;
    }
  }
  svg += "\"/></svg>";
  return svg;
}

std::string qr_placeholder_svg() {
  // A blank card with the three finder squares: says "a code belongs here" without
  // pretending to encode anything.
  return "<svg class=\"qr-svg\" xmlns=\"http://www.w3.org/2000/svg\" width=\"102\" height=\"102\" viewBox=\"0 0 95 "
         "95\">"
         "<rect x=\"1\" y=\"1\" width=\"93\" height=\"93\" rx=\"6\" fill=\"#ffffff\" stroke=\"#cbd5e1\" "
         "stroke-width=\"2\"/>"
         "<rect x=\"9.5\" y=\"9.5\" width=\"26\" height=\"26\" fill=\"none\" stroke=\"#1e293b\" stroke-width=\"3\"/>"
         "<rect x=\"16.5\" y=\"16.5\" width=\"12\" height=\"12\" fill=\"#1e293b\"/>"
         "<rect x=\"59.5\" y=\"9.5\" width=\"26\" height=\"26\" fill=\"none\" stroke=\"#1e293b\" stroke-width=\"3\"/>"
         "<rect x=\"66.5\" y=\"16.5\" width=\"12\" height=\"12\" fill=\"#1e293b\"/>"
         "<rect x=\"9.5\" y=\"59.5\" width=\"26\" height=\"26\" fill=\"none\" stroke=\"#1e293b\" stroke-width=\"3\"/>"
         "<rect x=\"16.5\" y=\"66.5\" width=\"12\" height=\"12\" fill=\"#1e293b\"/>"
         "</svg>";
}

std::string qr_code_svg(std::string_view text) {
  if (auto matrix = encode_qr(text)) return qr_svg(*matrix);
  return qr_placeholder_svg();
}

}  // namespace vorn
