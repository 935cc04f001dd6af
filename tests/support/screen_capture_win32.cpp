/*
 * Copies a screen rectangle into an RGB buffer through GDI and writes it out as a small PNG built
 * by hand. GrabScreen blits into a 32-bit top-down DIB section and reorders its pixels to RGB.
 * SavePng wraps the rows in stored deflate blocks with an Adler-32 checksum, then in CRC-checked
 * chunks. CaptureSettledScreenPng repeats grabs until two in a row match or the time runs out.
 */
#include "tests/support/screen_capture_win32.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace ui_test {

namespace {

// Bitwise reflected CRC-32: the mask 0u - (crc & 1) is all ones only when the low bit is set, so
// the polynomial is XORed in just then; passing an earlier result as crc continues that checksum.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBE(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data, while the CRC covers the four type bytes plus the data, hence
// the joined body.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBE(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBE(png, Crc32(body.data(), body.size()));
}

}  // namespace

ScreenImage GrabScreen(const RECT& r) {
  ScreenImage image;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return image;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib) {
    HGDIOBJ old = SelectObject(memory, dib);
    if (BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) {
      // Makes sure the blit has finished writing into bits before they are read.
      GdiFlush();
      image.width = w;
      image.height = h;
      image.rgb.resize(size_t(w) * h * 3);
      const auto* px = static_cast<const uint8_t*>(bits);
      for (size_t i = 0; i < size_t(w) * h; ++i) {
        // DIB pixels lie as blue, green, red, unused; these indices swap them into red, green,
        // blue.
        image.rgb[i * 3] = px[i * 4 + 2];
        image.rgb[i * 3 + 1] = px[i * 4 + 1];
        image.rgb[i * 3 + 2] = px[i * 4];
      }
    }
    SelectObject(memory, old);
    DeleteObject(dib);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}

// RGB rows as a PNG file, the image data in stored (uncompressed) deflate blocks:
// larger than need be, but the format's own and readable by every viewer.
bool SavePng(const ScreenImage& image, const std::wstring& path) {
  const int width = image.width, height = image.height;
  const std::vector<uint8_t>& rgb = image.rgb;
  if (width <= 0 || height <= 0) return false;
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgb.begin() + size_t(y) * width * 3, rgb.begin() + size_t(y + 1) * width * 3);
  }
  // zlib header for deflate with a 32K window; 0x7801 is a multiple of 31, as the header check
  // needs.
  std::vector<uint8_t> zlib{0x78, 0x01};
  // Adler-32 over the uncompressed rows, appended big-endian as b << 16 | a after the last block.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes: 70000 raw bytes give blocks of 65535 and 4465, only
  // the second marked final.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    zlib.push_back(at + n >= raw.size() ? 1 : 0);
    // LEN little-endian, then NLEN as its one's complement.
    zlib.push_back(static_cast<uint8_t>(n));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    zlib.push_back(static_cast<uint8_t>(~n));
    zlib.push_back(static_cast<uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
    if (n == 0) break;
  }
  PutBE(zlib, (b << 16) | a);

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBE(header, width);
  PutBE(header, height);
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace all 0.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});

  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose can fail flushing buffered bytes, so its result counts too.
  return fclose(f) == 0 && ok;
}

bool CaptureScreenPng(const RECT& r, const std::wstring& path) { return SavePng(GrabScreen(r), path); }

bool CaptureSettledScreenPng(const RECT& r, const std::wstring& path, const std::function<void()>& between,
                             std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  ScreenImage last = GrabScreen(r);
  for (;;) {
    between();
    ScreenImage now = GrabScreen(r);
    const bool settled = now == last;
    last = std::move(now);
    // The deadline is checked only after a comparison, so even a zero timeout calls between() once
    // and grabs twice.
    if (settled || std::chrono::steady_clock::now() >= end) break;
  }
  return SavePng(last, path);
}

}  // namespace ui_test
