// QR code of a text (ISO/IEC 18004 through libqrencode) drawn as the certificate's SVG.
// Pure functions; safe from any thread (libqrencode keeps no shared state we use).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The modules of one symbol, row by row from the top: size × size booleans, true = dark.
struct QrMatrix {
  int size = 0;
  std::vector<bool> dark;
  bool is_dark(int row, int column) const { return dark[static_cast<std::size_t>(row * size + column)]; }
};

// The symbol at error-correction level M in the smallest version that holds the text,
// with the encoder's automatic numeric/alphanumeric/byte segmentation. Nothing when
// the text does not fit version 40.
std::optional<QrMatrix> encode_qr(std::string_view text);

// The symbol as SVG with a 4-module quiet zone, the smallest whole module size that
// makes the picture at least 102 units wide, one white square and one dark path.
std::string qr_svg(const QrMatrix& matrix);

// The drawing shown instead of a code when the text cannot be encoded.
std::string qr_placeholder_svg();

// qr_svg of the text, or the placeholder.
std::string qr_code_svg(std::string_view text);

}  // namespace vorn
