// bzip2 data for the decompression and search tests: compressing with libbz2, the library's own
// decoding as the reference output, planted block signatures, and the output pieces of a job read
// back in name order.
#pragma once

#include <bzlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// One bzip2 stream holding text, with blocks of blockSize × 100 000 bytes (1 to 9).
inline std::string Bzip2(const std::string& text, int blockSize = 9) {
  unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string data(size, '\0');
  const int rc = BZ2_bzBuffToBuffCompress(data.data(), &size, const_cast<char*>(text.data()),
                                          static_cast<unsigned>(text.size()), blockSize, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  data.resize(size);
  return data;
}

// The block signature, 31 41 59 26 53 59, as text.
inline const std::string kSignature = "1AY&SY";

// `size` bytes of 'x' with the signature at each of `at`.
inline std::string Planted(std::size_t size, const std::vector<std::size_t>& at) {
  std::string bytes(size, 'x');
  for (const std::size_t position : at) bytes.replace(position, kSignature.size(), kSignature);
  return bytes;
}

// What the library decodes from data, stream after stream, as far as it gets before an error or
// the end of the data: the reference for the joined pieces.
inline std::string Bunzip2(const std::string& data) {
  std::string text;
  std::vector<char> out(1 << 16);
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) throw std::runtime_error("BZ2_bzDecompressInit failed");
  stream.next_in = const_cast<char*>(data.data());
  stream.avail_in = static_cast<unsigned>(data.size());
  for (;;) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<unsigned>(out.size());
    const int rc = BZ2_bzDecompress(&stream);
    text.append(out.data(), out.size() - stream.avail_out);
    if (rc == BZ_STREAM_END && stream.avail_in > 0) {
      BZ2_bzDecompressEnd(&stream);
      BZ2_bzDecompressInit(&stream, 0, 0);
      continue;
    }
    if (rc != BZ_OK || (stream.avail_in == 0 && stream.avail_out > 0)) break;
  }
  BZ2_bzDecompressEnd(&stream);
  return text;
}

// The whole content of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Piece {
  std::string name;  // file name without its folder
  std::string bytes;
};

// The files of folder in name order, with their contents.
inline std::vector<Piece> ReadPieces(const std::string& folder) {
  std::vector<Piece> pieces;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    pieces.push_back({entry.path().filename().string(), FileBytes(entry.path().string())});
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.name < b.name; });
  return pieces;
}

// The pieces joined with one line feed between each two: the line feeds that the cuts dropped.
inline std::string JoinPieces(const std::vector<Piece>& pieces) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += '\n';
    text += pieces[i].bytes;
  }
  return text;
}
